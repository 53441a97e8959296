#pragma once

#include <optional>
#include <string>

namespace slx {

// What went wrong, in the words the user reads ("open <path>: no such file or
// directory"), or nothing when all went well. Every call below the front end
// that can fail returns one (or a Result, platform/result.h, when it gives a
// value back) and leaves the process alone.
//
// What a failure means for the run: a step's failure goes back to the run
// sequence (cli/run.cc), which prints it as the fatal line or as an output
// line and sets the exit status, 1. A failure at a single app or process
// group (a uid group that can't be opened, a control file that can't be
// written) is printed where it happens, through the output module, while the
// other apps and groups go on; it leaves the exit status at 0, since an app
// without a running process has no group to open.
using Failure = std::optional<std::string>;

}  // namespace slx
