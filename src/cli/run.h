#pragma once

#include "cli/exit_status.h"
#include "cli/options.h"

namespace slx {

// The one fixed run sequence after the options are parsed: load the blacklist
// and the freezer configuration, look the blacklisted packages up (freezing
// or thawing each one found), switch the speed mode, update the whitelist.
// Returns how it ended: Stopped when a step failed (platform/result.h tells
// which failures are a step's), else Done; a settings file that can't be
// loaded ends the run at once, with its stamped line on standard error.
ExitStatus runSequence(const Options& options);

}  // namespace slx
