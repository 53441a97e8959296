// Loading the blacklist and the freezer configuration: a text the reader
// refuses ends the run with one UTC-stamped line on standard error and exit
// status 1, before anything is changed; a text it takes runs on.
#include <gtest/gtest.h>

#include <ctime>
#include <regex>
#include <string>

#include "sandbox_runner.h"

namespace slx::e2e {
namespace {

struct LoadFailure {
  const char* name;
  const char* blacklist;
  const char* freezer;
  std::string message;  // after the stamp
};

class FatalLoad : public testing::TestWithParam<LoadFailure> {};

TEST_P(FatalLoad, EndsWithOneStampedLineInUtcAndChangesNothing) {
  SLX_REQUIRE_SANDBOX();
  const LoadFailure& c = GetParam();
  Device device;
  // Beside the two texts, everything else a run with every option could touch.
  writeFiles(device, {.blacklist = c.blacklist, .freezer = c.freezer});
  device.write("/sys/fs/cgroup/uid_10123/pid_1/cgroup.freeze", "0");
  RunOptions options;
  // Fourteen hours ahead of UTC: a local stamp would show another hour and
  // mostly another day. A POSIX rule needs no zone files in the sandbox.
  options.env = {{"TZ", "XYZ-14"}};
  const auto before = device.snapshot();

  const std::time_t start = std::time(nullptr);
  const RunResult run = runTool(device, {"--freeze", "--unfreeze", "--speedon", "--speedoff"}, options);
  const std::time_t end = std::time(nullptr);

  EXPECT_EQ(run.out, kBanner);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(device.snapshot(), before);

  std::smatch stamp;
  const std::regex line(R"((\d{4})/(\d{2})/(\d{2}) (\d{2}):(\d{2}):(\d{2}) ([^\n]*)\n)");
  ASSERT_TRUE(std::regex_match(run.err, stamp, line)) << run.err;
  EXPECT_EQ(stamp[7].str(), c.message);
  std::tm parts{};
  parts.tm_year = std::stoi(stamp[1]) - 1900;
  parts.tm_mon = std::stoi(stamp[2]) - 1;
  parts.tm_mday = std::stoi(stamp[3]);
  parts.tm_hour = std::stoi(stamp[4]);
  parts.tm_min = std::stoi(stamp[5]);
  parts.tm_sec = std::stoi(stamp[6]);
  const std::time_t written = ::timegm(&parts);
  EXPECT_GE(written, start - 2) << run.err;
  EXPECT_LE(written, end + 2) << run.err;
}

// The reader's own words, one syntax error and one type mismatch; the
// rules behind them are the reader's unit tests'. A file that can't be read
// at all is a row of the fault matrix.
INSTANTIATE_TEST_SUITE_P(
    Texts, FatalLoad,
    testing::Values(
        // The blacklist is loaded first: the freezer configuration's fault is never reached.
        LoadFailure{"BlacklistCutShort", R"({"blacklist":["com.a")", R"({"freezeMode":3})",
                    "unexpected end of JSON input"},
        LoadFailure{"FreezerModeNumber", R"({"blacklist":["com.example.chat"]})", R"({"freezeMode":3})",
                    "cannot unmarshal number into FreezerSetting.freezeMode of type text"}),
    CaseName());

// An empty blacklist, and a blacklist under another spelling of its key: the
// run goes on to its end. Which texts read as what is the reader's unit
// tests' concern.
struct RunOnCase {
  const char* name;
  const char* blacklist;
  bool chatListed;  // the blacklist names com.example.chat
};

class LoadRunsOn : public testing::TestWithParam<RunOnCase> {};

TEST_P(LoadRunsOn, FreezesWhatTheBlacklistNames) {
  SLX_REQUIRE_SANDBOX();
  Device device;
  writeFiles(device, {.blacklist = GetParam().blacklist,
                      .freezer = R"({"whiteAppSet":["0#com.example.chat","0#com.other"]})"});

  const RunResult run = runTool(device, {"--freeze"});

  const bool chat = GetParam().chatListed;
  EXPECT_EQ(run.out, std::string(kBanner) + (chat ? "com.example.chat uid:10123\n"
                                                    "open /sys/fs/cgroup/uid_10123: no such file or directory\n"
                                                  : "") +
                         "Freeze,nowWhiteList:\n" + (chat ? "[0#com.other]\n" : "[0#com.example.chat 0#com.other]\n"));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(device.read(kFreezerConfig),
            savedFreezer(chat ? R"(["0#com.other"])" : R"(["0#com.example.chat","0#com.other"])"));
}

INSTANTIATE_TEST_SUITE_P(
    Blacklists, LoadRunsOn,
    testing::Values(RunOnCase{"TopLevelNull", " null\n", false},
                    RunOnCase{"KeyInCapitals", R"({"BLACKLIST":["com.example.chat"]})", true}),
    CaseName());

}  // namespace
}  // namespace slx::e2e
