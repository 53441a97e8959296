#pragma once

#include "cli/options.h"

namespace slx {

// The one fixed run sequence after the options are parsed: load the blacklist
// and the freezer configuration, look the blacklisted packages up (freezing
// or thawing each one found), switch the speed mode, update the whitelist.
// Returns the exit status: 1 when a step failed (platform/failure.h tells
// which failures are a step's), else 0; a settings file that can't be loaded
// ends the run at once, with its stamped line on standard error.
int runSequence(const Options& options);

}  // namespace slx
