// The lookup of the blacklisted packages in the system's package list: how
// lines are split and matched, uids that must not become paths, and overlong
// lines. A list that is missing or a folder is a row of the fault matrix.
#include <gtest/gtest.h>

#include <string>

#include "sandbox_runner.h"

namespace slx::e2e {
namespace {

// What --freeze prints for a uid that has no group (no running process).
std::string noGroup(const std::string& uid) {
  return "open /sys/fs/cgroup/uid_" + uid + ": no such file or directory\n";
}

std::string longLine(const std::string& start, size_t length) {
  return start + std::string(length - start.size(), 'x');
}

struct ScanCase {
  const char* name;
  const char* blacklist;
  std::string packages;
  std::string found;  // what the scan prints between the banner and the whitelist lines
};

class Scan : public testing::TestWithParam<ScanCase> {};

TEST_P(Scan, PrintsEachBlacklistedPackageWithItsUid) {
  SLX_REQUIRE_SANDBOX();
  const ScanCase& c = GetParam();
  Device device;
  writeFiles(device, {.blacklist = c.blacklist, .freezer = R"({"whiteAppSet":[]})", .packages = nullptr});
  device.write(kPackages, c.packages);
  // What a uid with ".." would reach if it were made into a path unchecked.
  device.write("/sys/fs/cgroup/uid_../1/pid_9/cgroup.freeze", "0");
  device.write("/sys/fs/cgroup/1/pid_9/cgroup.freeze", "0");
  auto expected = device.snapshot();

  const RunResult run = runTool(device, {"--freeze"});

  EXPECT_EQ(run.out, std::string(kBanner) + c.found + "Freeze,nowWhiteList:\n[]\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  // Only the freezer configuration is rewritten; no cgroup file anywhere.
  expected[std::string(kFreezerConfig)] = savedFreezer("[]");
  EXPECT_EQ(device.snapshot(), expected);
}

constexpr const char* kAB = R"({"blacklist":["com.a","com.b"]})";
constexpr const char* kA = R"({"blacklist":["com.a"]})";

INSTANTIATE_TEST_SUITE_P(
    PackageLists, Scan,
    testing::Values(
        // Line ends as the reader hands lines over: a CRLF line's last field
        // without its carriage return, a last line without a line feed.
        ScanCase{"OrdinaryLines", kAB,
                 "com.android.shell 2000 0 /data/user_de/0/com.android.shell platform 3002 0 1\n"
                 "com.b 10002\r\n"
                 "com.a 10001 0 /data/user/0/com.a default 3003 0 1",
                 "com.b uid:10002\n" + noGroup("10002") + "com.a uid:10001\n" + noGroup("10001")},
        ScanCase{"LeadingZerosKept", kA, "com.a 0010001 0\n", "com.a uid:0010001\n" + noGroup("0010001")},
        // Two blanks make an empty uid field; it is printed and never made into a path.
        ScanCase{"DoubleSpace", kA, "com.a  10001 0\n", "com.a uid:\ninvalid uid \"\"\n"},
        ScanCase{"LeadingSpace", kA, " com.a 10001 0\n", ""},
        ScanCase{"NoUidField", kA, "com.a\n", "com.a uid:\ninvalid uid \"\"\n"},
        ScanCase{"UidWithSlashes", kA, "com.a ../1 0\n", "com.a uid:../1\ninvalid uid \"../1\"\n"},
        ScanCase{"UidWithDots", kA, "com.a 10.1 0\n", "com.a uid:10.1\ninvalid uid \"10.1\"\n"},
        ScanCase{"UidWithTab", kA, "com.a 100\t01 0\n", "com.a uid:100\t01\ninvalid uid \"100\\t01\"\n"},
        ScanCase{"CaseOnlyDifference", R"({"blacklist":["Com.A"]})", "com.a 10001 0\n", ""},
        ScanCase{"PrefixesAreNoMatch", kA, "com.ab 10001 0\ncom 10002 0\ncom.a.b 10003\n", ""},
        // One printed line for a name that stands twice in the blacklist...
        ScanCase{"NameTwiceInBlacklist", R"({"blacklist":["com.a","com.a"]})", "com.a 10001 0\n",
                 "com.a uid:10001\n" + noGroup("10001")},
        // ...but one for every line of the package list that names it.
        ScanCase{"NameTwiceInPackageList", kA, "com.a 10001\ncom.a 10002\n",
                 "com.a uid:10001\n" + noGroup("10001") + "com.a uid:10002\n" + noGroup("10002")},
        ScanCase{"EmptyBlacklist", R"({"blacklist":[]})", "com.a 10001 0\n\n \n", ""},
        // An overlong line is passed over with its number, the last one
        // included; the lines after it are still found, the longest that fits
        // (65,535 bytes, its line end not counted) among them.
        ScanCase{"OverlongLines", kA,
                 longLine("com.a 10001 ", 65535) + "\r\n" + longLine("com.a 10002 ", 65536) + "\ncom.a 10003\n" +
                     longLine("com.a 10004 ", 70000),
                 "com.a uid:10001\n" + noGroup("10001") + "can not read packages.list line 2: line too long\n" +
                     "com.a uid:10003\n" + noGroup("10003") + "can not read packages.list line 4: line too long\n"}),
    CaseName());

}  // namespace
}  // namespace slx::e2e
