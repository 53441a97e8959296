// The command line as the user meets it: help, the three option errors, the
// end of the options and option values, run against the real binary.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sandbox_runner.h"

namespace slx::e2e {
namespace {

using ::slx::e2e::PrintTo;  // found with the cases of the tables below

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

struct HelpCase {
  const char* name;
  std::vector<std::string> args;
};

class Help : public testing::TestWithParam<HelpCase> {};

// A device without a single file: any read would end in the fatal exit.
TEST_P(Help, PrintsUsageOnStandardErrorWithoutReadingAnything) {
  SLX_REQUIRE_SANDBOX();
  Device device;
  const RunResult run = runTool(device, GetParam().args);
  EXPECT_EQ(run.out, kBanner);
  EXPECT_EQ(run.err, kUsage);
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(device.snapshot().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Requests, Help,
    testing::Values(HelpCase{"ShortH", {"-h"}}, HelpCase{"LongHelp", {"--help"}},
                    HelpCase{"HelpWithValue", {"-help=x"}}, HelpCase{"HWithFalse", {"--h=false"}},
                    HelpCase{"AfterAnOption", {"--freeze", "-speedon=true", "-h"}},
                    // Parsing stops at the help request: the bad option after it is never seen.
                    HelpCase{"BeforeABadOption", {"-help", "-nosuch"}}),
    CaseName());

struct ErrorCase {
  const char* name;
  std::vector<std::string> args;
  std::string message;
};

class OptionError : public testing::TestWithParam<ErrorCase> {};

TEST_P(OptionError, PrintsMessageAndUsageAndExitsTwoWithoutReadingAnything) {
  SLX_REQUIRE_SANDBOX();
  Device device;
  const RunResult run = runTool(device, GetParam().args);
  EXPECT_EQ(run.out, kBanner);
  EXPECT_EQ(run.err, GetParam().message + "\n" + kUsage);
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(device.snapshot().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Messages, OptionError,
    testing::Values(
        ErrorCase{"Unknown", {"-bogus"}, "flag provided but not defined: -bogus"},
        // Named as written before "=", and always after one dash.
        ErrorCase{"UnknownWithValueAndTwoDashes", {"--Freeze=1"}, "flag provided but not defined: -Freeze"},
        ErrorCase{"ThreeDashes", {"---freeze"}, "bad flag syntax: ---freeze"},
        ErrorCase{"NameStartsWithEquals", {"-=true"}, "bad flag syntax: -=true"},
        ErrorCase{"TwoDashesThenEquals", {"--=1"}, "bad flag syntax: --=1"},
        ErrorCase{"ValueOutsideTheList", {"-freeze=yes"}, R"(invalid boolean value "yes" for -freeze: parse error)"},
        ErrorCase{"EmptyValue", {"--unfreeze="}, R"(invalid boolean value "" for -unfreeze: parse error)"},
        ErrorCase{"ValueQuotedWithEscapes",
                  {"-speedon=\"a\\b\x01\n"},
                  R"(invalid boolean value "\"a\\b\x01\n" for -speedon: parse error)"},
        // An earlier good option doesn't save a later bad one.
        ErrorCase{"AfterAGoodOption", {"-freeze", "-speedoff=no"}, R"(invalid boolean value "no" for -speedoff: parse error)"},
        ErrorCase{"BeforeHelp", {"-nosuch", "-h"}, "flag provided but not defined: -nosuch"}),
    CaseName());

// Which options a command line switches on, seen through what the run does.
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
    expected[std::string(kFreezerConfig)] =
        R"({"blackPendingSet":null,"freezeMode":"","ongoingAppSet":null,"playAppSet":null,)"
        R"("whiteAppSet":["0#com.other"],"whiteProcessSet":null})";
  }
  if (GetParam().speedon) expected[std::string(kAdvanceConfig)] = R"({"speedMode":true})";
  EXPECT_EQ(device.snapshot(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, OptionValues,
    testing::Values(RunCase{"None", {}, false, false},
                    RunCase{"FreezeFalse", {"--freeze=false"}, false, false},
                    RunCase{"FreezeZeroOneDash", {"-freeze=0"}, false, false},
                    RunCase{"FreezeCapitalT", {"--freeze=T"}, true, false},
                    RunCase{"FreezeTRUE", {"-freeze=TRUE"}, true, false},
                    RunCase{"LastWins", {"-freeze", "--freeze=F"}, false, false},
                    RunCase{"LastWinsOn", {"-freeze=False", "-freeze=1"}, true, false},
                    // A word is no value: it ends the options, and freeze stays set.
                    RunCase{"SeparateWordFalse", {"-freeze", "false"}, true, false},
                    RunCase{"WordBeforeOption", {"word", "--freeze"}, false, false},
                    RunCase{"DashAloneEndsOptions", {"-speedon", "-", "--freeze"}, false, true},
                    RunCase{"DoubleDashEndsOptions", {"--", "-freeze"}, false, false},
                    // Nothing after the end is looked at, not even a bad option or help.
                    RunCase{"BadOptionAfterWord", {"-freeze", "x", "-bogus", "-h"}, true, false},
                    RunCase{"BadOptionAfterDoubleDash", {"--speedon", "--", "---x"}, false, true}),
    CaseName());

}  // namespace
}  // namespace slx::e2e
