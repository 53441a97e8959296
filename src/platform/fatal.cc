#include "platform/fatal.h"

#include <unistd.h>

#include <cstdio>
#include <ctime>

#include "platform/output.h"

namespace slx {

std::string utcStamp(std::time_t moment) {
  std::tm parts{};
  if (::gmtime_r(&moment, &parts) == nullptr) parts = std::tm{};
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04d/%02d/%02d %02d:%02d:%02d ", parts.tm_year + 1900, parts.tm_mon + 1,
                parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
  return stamp;
}

void fatal(std::string_view text) {
  std::timespec now{};
  // CLOCK_REALTIME can't fail on Linux; should it, the stamp shows the epoch.
  if (::clock_gettime(CLOCK_REALTIME, &now) != 0) now = std::timespec{};
  std::string line = utcStamp(now.tv_sec);
  line.append(text).push_back('\n');
  printError(line);
  ::_exit(1);
}

}  // namespace slx
