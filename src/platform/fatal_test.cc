#include "platform/fatal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace slx {
namespace {

// Sets the process's time zone for one test and puts the old one back.
class TimeZone {
 public:
  explicit TimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~TimeZone() {
    if (old_) {
      ::setenv("TZ", old_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }
  TimeZone(const TimeZone&) = delete;
  TimeZone& operator=(const TimeZone&) = delete;

 private:
  std::optional<std::string> old_;
};

TEST(UtcStamp, DateAndTimeInUtcWhateverTheLocalZone) {
  const struct {
    std::time_t moment;
    std::string_view stamp;
  } cases[] = {
      {0, "1970/01/01 00:00:00 "},
      {951782400, "2000/02/29 00:00:00 "},
      {1704067199, "2023/12/31 23:59:59 "},
      {2147483648, "2038/01/19 03:14:08 "},
  };
  // POSIX zone strings, so the test needs no zone database; zones far from
  // UTC move the local clock by many hours and often to another day.
  for (const char* zone : {"UTC0", "EAST-14", "WEST+12:45"}) {
    TimeZone tz(zone);
    for (const auto& c : cases) EXPECT_EQ(utcStamp(c.moment), c.stamp) << zone << " " << c.moment;
  }
}

// The moment as the line takes it. Not time(): glibc reads it from the
// coarse clock, up to a tick behind, so right at a second's turn the line's
// second could be neither the one before nor the one after.
std::time_t realtimeNow() {
  std::timespec now{};
  EXPECT_EQ(::clock_gettime(CLOCK_REALTIME, &now), 0);
  return now.tv_sec;
}

TEST(FatalLine, StampedNowThenTheTextAndOneLineFeed) {
  const std::time_t before = realtimeNow();
  const std::string line = fatalLine("open /x: no such file or directory");
  const std::time_t after = realtimeNow();
  EXPECT_TRUE(line == utcStamp(before) + "open /x: no such file or directory\n" ||
              line == utcStamp(after) + "open /x: no such file or directory\n")
      << line;
}

}  // namespace
}  // namespace slx
