#pragma once

#include "cli/options.h"

namespace slx {

// The one fixed run sequence after the options are parsed: load the blacklist
// and the freezer configuration, look the blacklisted packages up (freezing
// or thawing each one found), switch the speed mode, update the whitelist.
// Returns the exit status: 0, or 1 when something asked for wasn't done.
int runSequence(const Options& options);

}  // namespace slx
