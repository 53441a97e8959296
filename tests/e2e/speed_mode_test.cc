// The speed-mode switch: the advance configuration's exact bytes after each
// option, members the tool doesn't know, and a text that can't be loaded.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "sandbox_runner.h"

namespace slx::e2e {
namespace {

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

// A text the reader refuses, found after the packages were handled: their
// freeze stays done, nothing else happens (the advance configuration as it
// was, the whitelist not saved). A file that can't be read at all is a row of
// the fault matrix.
TEST(SpeedMode, RefusedTextEndsTheRunAfterThePackagesWereHandled) {
  SLX_REQUIRE_SANDBOX();
  Device device;
  writeFiles(device, {.advance = R"({"speedMode":"on"})"});
  device.write("/sys/fs/cgroup/uid_10123/pid_1/cgroup.freeze", "0");
  auto expected = device.snapshot();

  const RunResult run = runTool(device, {"--freeze", "--speedon", "--speedoff"});

  EXPECT_EQ(run.out, std::string(kBanner) +
                         "com.example.chat uid:10123\n"
                         "Now processing:/sys/fs/cgroup/uid_10123/pid_1\n");
  EXPECT_TRUE(std::regex_match(run.err, std::regex(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d )"
                                                   R"(cannot unmarshal string into AdvanceSetting\.speedMode )"
                                                   R"(of type truth value\n)")))
      << run.err;
  EXPECT_EQ(run.status, 1);
  expected["/sys/fs/cgroup/uid_10123/pid_1/cgroup.freeze"] = "1";
  EXPECT_EQ(device.snapshot(), expected);
}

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
