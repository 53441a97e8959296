#include "platform/fatal.h"

#include <cstdio>
#include <ctime>

namespace slx {

std::string utcStamp(std::time_t moment) {
  std::tm parts{};
  if (::gmtime_r(&moment, &parts) == nullptr) parts = std::tm{};
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04d/%02d/%02d %02d:%02d:%02d ", parts.tm_year + 1900, parts.tm_mon + 1,
                parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
  return stamp;
}

std::string fatalLine(std::string_view text) {
  std::timespec now{};
  // CLOCK_REALTIME can't fail on Linux; should it, the stamp shows the epoch.
  if (::clock_gettime(CLOCK_REALTIME, &now) != 0) now = std::timespec{};
  return utcStamp(now.tv_sec) + std::string(text) + "\n";
}

}  // namespace slx
