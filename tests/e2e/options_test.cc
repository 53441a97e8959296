// The command line as the user meets it, one case for each outcome: a run
// that does exactly the steps asked, help, and an option error. The parse
// rules themselves are the options' unit test's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sandbox_runner.h"

namespace slx::e2e {
namespace {

// The sandbox starts the binary under the name "slxhelper".
const std::string kUsage =
    "Usage of slxhelper:\n"
    "  -freeze\n"
    "    \tAdd the apps in lists to Slumbrix freeze list\n"
    "  -speedoff\n"
    "    \tTurn off the Slumbrix speedmode\n"
    "  -speedon\n"
    "    \tTurn on the Slumbrix speedmode\n"
    "  -unfreeze\n"
    "    \tRemove the apps in list from Slumbrix freeze list\n";

struct StopCase {
  const char* name;
  std::vector<std::string> args;
  std::string err;
  int status;
};

class NoRun : public testing::TestWithParam<StopCase> {};

// A device without a single file: any read would end in the fatal exit, any
// write would show in the tree.
TEST_P(NoRun, PrintsUsageOnStandardErrorWithoutTouchingAFile) {
  SLX_REQUIRE_SANDBOX();
  Device device;
  const RunResult run = runTool(device, GetParam().args);
  EXPECT_EQ(run.out, kBanner);
  EXPECT_EQ(run.err, GetParam().err);
  EXPECT_EQ(run.status, GetParam().status);
  EXPECT_TRUE(device.snapshot().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, NoRun,
    testing::Values(StopCase{"Help", {"--freeze", "-help"}, kUsage, 0},
                    // An earlier good option doesn't start the run.
                    StopCase{"Error", {"-freeze", "-speedon=yes"},
                             "invalid boolean value \"yes\" for -speedon: parse error\n" + kUsage, 2}),
    CaseName());

// Which steps a command line switches on, seen through what the run does.
struct RunCase {
  const char* name;
  std::vector<std::string> args;
  bool freeze;
  bool speedon;
};

class OptionValues : public testing::TestWithParam<RunCase> {};

TEST_P(OptionValues, SwitchOnExactlyTheStepsAsked) {
  SLX_REQUIRE_SANDBOX();
  Device device;
  writeFiles(device, {});
  device.write("/sys/fs/cgroup/uid_10123/pid_1/cgroup.freeze", "0");
  const auto before = device.snapshot();

  const RunResult run = runTool(device, GetParam().args);

  std::string out = std::string(kBanner) + "com.example.chat uid:10123\n";
  if (GetParam().freeze) out += "Now processing:/sys/fs/cgroup/uid_10123/pid_1\n";
  if (GetParam().speedon) out += "speedmode turn on\n";
  if (GetParam().freeze) out += "Freeze,nowWhiteList:\n[0#com.other]\n";
  EXPECT_EQ(run.out, out);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);

  auto expected = before;
  if (GetParam().freeze) {
    expected["/sys/fs/cgroup/uid_10123/pid_1/cgroup.freeze"] = "1";
    expected[std::string(kFreezerConfig)] = savedFreezer(R"(["0#com.other"])");
  }
  if (GetParam().speedon) expected[std::string(kAdvanceConfig)] = R"({"speedMode":true})";
  EXPECT_EQ(device.snapshot(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, OptionValues,
    testing::Values(RunCase{"FreezeAndSpeedOn", {"--freeze", "-speedon=true"}, true, true},
                    // Switched off again, and the options end at a word.
                    RunCase{"SpeedOnOnly", {"-freeze", "--freeze=0", "-speedon", "word", "-freeze"}, false, true}),
    CaseName());

}  // namespace
}  // namespace slx::e2e
