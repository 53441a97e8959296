#pragma once

#include <optional>
#include <string>

namespace slx {

// What went wrong, in the words the user reads ("open <path>: no such file or
// directory"), or nothing when all went well. Every call below the front end
// that can fail returns one and leaves the process alone; the run sequence
// alone decides what a failure means for the run: where its line goes, the
// exit status, whether the run goes on.
using Failure = std::optional<std::string>;

}  // namespace slx
