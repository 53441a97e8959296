#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace slx {

// "YYYY/MM/DD HH:MM:SS " for the given moment, always in UTC.
std::string utcStamp(std::time_t moment);

// Writes one UTC-stamped line to standard error and ends the process with
// status 1. Standard output is unbuffered, so nothing printed before is lost.
[[noreturn]] void fatal(std::string_view text);

}  // namespace slx
