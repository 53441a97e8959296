#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace slx {

// "YYYY/MM/DD HH:MM:SS " for the given moment, always in UTC.
std::string utcStamp(std::time_t moment);

// The line that ends a run: the text stamped with the moment, in UTC, and a
// line feed.
std::string fatalLine(std::string_view text);

}  // namespace slx
