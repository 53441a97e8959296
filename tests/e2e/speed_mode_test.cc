// The speed-mode switch: the advance configuration's exact bytes after each
// option, members the tool doesn't know, and a file that can't be loaded.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "sandbox_runner.h"

namespace slx::e2e {
namespace {

using ::slx::e2e::PrintTo;  // found with the cases of the tables below

struct SpeedCase {
  const char* name;
  const char* advance;
  std::vector<std::string> args;
  std::string out;  // after the package's line
  std::string saved;
};

class Speed : public testing::TestWithParam<SpeedCase> {};

TEST_P(Speed, SavesTheModeAndConfirms) {
  SLX_REQUIRE_SANDBOX();
  const SpeedCase& c = GetParam();
  Device device;
  writeFiles(device, {.advance = c.advance});
  auto expected = device.snapshot();

  const RunResult run = runTool(device, c.args);

  EXPECT_EQ(run.out, std::string(kBanner) + "com.example.chat uid:10123\n" + c.out);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  expected[std::string(kAdvanceConfig)] = c.saved;
  EXPECT_EQ(device.snapshot(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    AdvanceConfigs, Speed,
    testing::Values(
        SpeedCase{"On", R"({"speedMode":false})", {"--speedon"}, "speedmode turn on\n", R"({"speedMode":true})"},
        SpeedCase{"Off", R"({"speedMode":true})", {"-speedoff"}, "speedmode turn off\n", R"({"speedMode":false})"},
        // Saved even when the value doesn't change: the indented text becomes compact.
        SpeedCase{"OnWhenAlreadyOn", "{\n  \"speedMode\": true\n}\n", {"--speedon"}, "speedmode turn on\n",
                  R"({"speedMode":true})"},
        // On, then off: two loads and saves, the file ends off.
        SpeedCase{"Both", R"({"speedMode":false})", {"--speedoff", "--speedon"},
                  "speedmode turn on\nspeedmode turn off\n", R"({"speedMode":false})"},
        SpeedCase{"TopLevelNull", "null", {"--speedon"}, "speedmode turn on\n", R"({"speedMode":true})"},
        SpeedCase{"EmptyObject", "{}", {"--speedoff"}, "speedmode turn off\n", R"({"speedMode":false})"},
        // Members it doesn't know stay, after its own, as they stood; a key that
        // matches in other letter case is its own member and written once.
        SpeedCase{"UnknownMembersKept", "{ \"boost\" : [1, 2.0], \"SPEEDMODE\": false, \"z\": {\"b\": null, \"a\": \"x y\"} }",
                  {"--speedon"}, "speedmode turn on\n", R"({"speedMode":true,"boost":[1,2.0],"z":{"b":null,"a":"x y"}})"},
        SpeedCase{"UnknownMembersKeptThroughBoth", R"({"a":1,"speedMode":true,"b":2})", {"--speedon", "--speedoff"},
                  "speedmode turn on\nspeedmode turn off\n", R"({"speedMode":false,"a":1,"b":2})"}),
    CaseName());

struct BrokenCase {
  const char* name;
  const char* advance;  // nullptr: missing
  std::string message;
};

class BrokenAdvance : public testing::TestWithParam<BrokenCase> {};

// The freeze of the packages found before stays done; nothing else happens.
TEST_P(BrokenAdvance, EndsTheRunAfterThePackagesWereHandled) {
  SLX_REQUIRE_SANDBOX();
  const BrokenCase& c = GetParam();
  Device device;
  writeFiles(device, {.advance = c.advance});
  device.write("/sys/fs/cgroup/uid_10123/pid_1/cgroup.freeze", "0");
  auto expected = device.snapshot();

  const RunResult run = runTool(device, {"--freeze", "--speedon", "--speedoff"});

  EXPECT_EQ(run.out, std::string(kBanner) +
                         "com.example.chat uid:10123\n"
                         "Now processing:/sys/fs/cgroup/uid_10123/pid_1\n");
  EXPECT_TRUE(std::regex_match(run.err, std::regex(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d )" + c.message + "\n")))
      << run.err;
  EXPECT_EQ(run.status, 1);
  expected["/sys/fs/cgroup/uid_10123/pid_1/cgroup.freeze"] = "1";
  EXPECT_EQ(device.snapshot(), expected);  // the advance configuration not created, the whitelist not saved
}

INSTANTIATE_TEST_SUITE_P(
    AdvanceConfigs, BrokenAdvance,
    testing::Values(BrokenCase{"Missing", nullptr,
                               "open /data/system/Slumbrix/config/AdvanceConfig\\.json: no such file or directory"},
                    BrokenCase{"ModeAsText", R"({"speedMode":"on"})",
                               "cannot unmarshal string into AdvanceSetting\\.speedMode of type truth value"},
                    BrokenCase{"CutShort", R"({"speedMode":tru)", "unexpected end of JSON input"}),
    CaseName());

TEST(SpeedMode, WithoutItsOptionsTheFileIsNeverRead) {
  SLX_REQUIRE_SANDBOX();
  Device device;
  writeFiles(device, {.advance = "not JSON at all"});

  const RunResult run = runTool(device, {"--freeze", "--unfreeze"});

  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(device.read(kAdvanceConfig), "not JSON at all");
}

}  // namespace
}  // namespace slx::e2e
