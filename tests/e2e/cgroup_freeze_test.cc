// Freezing and thawing the process groups of a uid on a device tree: which
// entries count as process groups, the exact bytes written, and the failures
// at single groups that leave the run going. How each open failure of one
// group's control file ends is in the fault matrix; here, that the walk over
// a uid group's entries goes on past a failed open and a failed write.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sandbox_runner.h"

namespace slx::e2e {
namespace {

const std::string kUid = "/sys/fs/cgroup/uid_10123";
const std::string kChatFound = std::string(kBanner) + "com.example.chat uid:10123\n";

std::string processing(const std::string& group) { return "Now processing:" + kUid + "/" + group + "\n"; }
std::string controlFile(const std::string& group) { return kUid + "/" + group + "/cgroup.freeze"; }

// Only directories whose names begin with the bytes "pid_" are process
// groups; everything else in the uid group, its own control file included,
// stays as it was.
void groupsAmongLookalikes(const Device& d) {
  d.write(kUid + "/cgroup.freeze", "0\n");
  d.write(kUid + "/cgroup.procs", "4242\n");
  d.write(kUid + "/pid_5", "a file named like a group");
  d.write("/sys/fs/cgroup/elsewhere/cgroup.freeze", "0");
  d.symlink("../elsewhere", kUid + "/pid_7");
  d.write(kUid + "/Pid_7/cgroup.freeze", "0");
  d.write(kUid + "/pid-7/cgroup.freeze", "0");
  d.write(kUid + "/pid/cgroup.freeze", "0");
  d.write(kUid + "/pi/cgroup.freeze", "0");
  d.mkdir(kUid + "/pid_");
  d.write(controlFile("pid_100"), "0\n");
  d.write(kUid + "/pid_100/cgroup.procs", "100\n");
  d.mkdir(kUid + "/pid_99");
  d.write("/sys/fs/cgroup/uid_10124/pid_1/cgroup.freeze", "0");
}

struct GroupCase {
  const char* name;
  std::function<void(const Device&)> layout;  // the uid group's entries
  const char* option;                         // "--freeze" or "--unfreeze"
  std::string groups;                         // the lines between the package's and the whitelist's
  // Control files with their bytes afterwards; every other entry stays.
  std::map<std::string, std::string> controlFiles;
  // A process group on a tmpfs filled to the last byte after the layout.
  std::string fullGroup = {};
};

const GroupCase kCases[] = {
    // Opened with truncation: the old "0\n" is gone, and files are created where missing.
    {"FreezeWritesOnlyProcessGroups", groupsAmongLookalikes, "--freeze",
     processing("pid_") + processing("pid_100") + processing("pid_99"),
     {{controlFile("pid_"), "1"}, {controlFile("pid_100"), "1"}, {controlFile("pid_99"), "1"}}},
    {"ThawWritesOnlyProcessGroups", groupsAmongLookalikes, "--unfreeze",
     processing("pid_") + processing("pid_100") + processing("pid_99"),
     {{controlFile("pid_"), "0"}, {controlFile("pid_100"), "0"}, {controlFile("pid_99"), "0"}}},
    {"UidGroupWithoutProcessGroupsPrintsNothing",
     [](const Device& d) {
       d.write(kUid + "/cgroup.freeze", "0");
       d.write(kUid + "/cgroup.procs", "");
     },
     "--freeze", "", {}},
    // A control file that can't be opened is reported for its group alone.
    // Two of them, so that a walk stopping at the first failure shows
    // whatever the listing order; dangling links, never followed, so nothing
    // is created where they point. Which open failure gives which line is
    // the fault matrix's.
    {"ControlFilesThatCannotBeOpenedLeaveTheOtherGroupsGoing",
     [](const Device& d) {
       d.mkdir("/sys/fs/cgroup/target");
       d.symlink("../../target/created", controlFile("pid_1"));
       d.symlink("../../target/also", controlFile("pid_2"));
       d.write(controlFile("pid_3"), "0");
     },
     "--freeze",
     processing("pid_1") + "open " + controlFile("pid_1") + ": too many levels of symbolic links\n" +
         processing("pid_2") + "open " + controlFile("pid_2") + ": too many levels of symbolic links\n" +
         processing("pid_3"),
     {{controlFile("pid_3"), "1"}}},
    // A write that the file system refuses (the only failed write the tests
    // make): the control file was created, the other group goes on.
    {"FailedWriteLeavesTheOtherGroupsGoing", [](const Device& d) { d.write(controlFile("pid_1"), "0"); }, "--freeze",
     processing("pid_1") + processing("pid_2") + "write " + controlFile("pid_2") + ": no space left on device\n",
     {{controlFile("pid_1"), "1"}, {controlFile("pid_2"), ""}}, "pid_2"},
};

class GroupWalk : public testing::TestWithParam<GroupCase> {};

TEST_P(GroupWalk, WritesEveryProcessGroupAndNothingElse) {
  SLX_REQUIRE_SANDBOX();
  const GroupCase& c = GetParam();
  Device device;
  writeFiles(device, {});
  c.layout(device);
  std::optional<TmpfsMount> full;
  if (!c.fullGroup.empty()) {
    full.emplace(device, kUid + "/" + c.fullGroup, 4096);
    if (full->failure()) GTEST_SKIP() << "no full file system for the test: " << *full->failure();
    fillFileSystem(device, kUid + "/" + c.fullGroup);
  }
  auto expected = device.snapshot();

  const RunResult run = runTool(device, {c.option});

  const bool freeze = std::string_view(c.option) == "--freeze";
  EXPECT_EQ(sortGroupBlocks(run.out),
            kChatFound + c.groups +
                (freeze ? "Freeze,nowWhiteList:\n[0#com.other]\n"
                        : "Unfreeze,nowWhiteList:\n[0#com.example.chat 0#com.other]\n"));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  for (const auto& [path, bytes] : c.controlFiles) expected[path] = bytes;
  expected[std::string(kFreezerConfig)] =
      savedFreezer(freeze ? R"(["0#com.other"])" : R"(["0#com.example.chat","0#com.other"])");
  EXPECT_EQ(device.snapshot(), expected);
}

INSTANTIATE_TEST_SUITE_P(UidGroups, GroupWalk, testing::ValuesIn(kCases), CaseName());

// Both options: every group gets "1" and then "0", each from a listing of
// its own. A FIFO as one group's control file, held open by the test,
// records every byte the tool wrote into it.
TEST(CgroupFreeze, FreezeAndUnfreezeWriteOneThenZero) {
  SLX_REQUIRE_SANDBOX();
  Device device;
  writeFiles(device, {});
  device.write(controlFile("pid_1"), "0");
  device.mkdir(kUid + "/pid_2");
  const std::string fifo = device.host(controlFile("pid_2"));
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0) << std::strerror(errno);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0) << std::strerror(errno);

  const RunResult run = runTool(device, {"--freeze", "--unfreeze"});

  char bytes[16] = {};
  const ssize_t n = ::read(reader, bytes, sizeof bytes);
  ::close(reader);
  EXPECT_EQ(std::string(bytes, n > 0 ? static_cast<size_t>(n) : 0), "10");
  EXPECT_EQ(sortGroupBlocks(run.out), kChatFound + processing("pid_1") + processing("pid_1") + processing("pid_2") +
                                          processing("pid_2") + "Freeze,nowWhiteList:\n[0#com.other]\n" +
                                          "Unfreeze,nowWhiteList:\n[0#com.example.chat 0#com.other]\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(device.read(controlFile("pid_1")), "0");
}

// The system's own uids (below 10000: the system server is 1000) are never
// frozen, whatever the blacklist names; their value counts, not their text.
struct UidCase {
  const char* uid;
  bool refused;
};

TEST(CgroupFreeze, SystemUidsAreRefusedOnlyWhenFreezing) {
  SLX_REQUIRE_SANDBOX();
  const UidCase cases[] = {{"0", true},      {"1000", true},    {"9999", true},
                           {"0001000", true}, {"10000", false}, {"010101", false}};
  std::string blacklist;
  std::string packages;
  for (const UidCase& c : cases) {
    blacklist += std::string(blacklist.empty() ? "" : ",") + "\"app" + c.uid + "\"";
    packages += std::string("app") + c.uid + " " + c.uid + " 0 /data/user/0/app 3003 0 1\n";
  }
  Device device;
  const std::string blacklistText = "{\"blacklist\":[" + blacklist + "]}";
  writeFiles(device, {.blacklist = blacklistText.c_str(), .freezer = "{}", .packages = packages.c_str()});
  for (const UidCase& c : cases) device.write(std::string("/sys/fs/cgroup/uid_") + c.uid + "/pid_1/cgroup.freeze", "0");

  const RunResult freeze = runTool(device, {"--freeze"});

  std::string out(kBanner);
  for (const UidCase& c : cases) {
    out += std::string("app") + c.uid + " uid:" + c.uid + "\n";
    out += c.refused ? std::string("refusing to freeze system uid ") + c.uid + "\n"
                     : std::string("Now processing:/sys/fs/cgroup/uid_") + c.uid + "/pid_1\n";
    EXPECT_EQ(device.read(std::string("/sys/fs/cgroup/uid_") + c.uid + "/pid_1/cgroup.freeze"), c.refused ? "0" : "1")
        << c.uid;
  }
  EXPECT_EQ(freeze.out.substr(0, out.size()), out);
  EXPECT_EQ(freeze.status, 0);

  // A system uid frozen before (by hand, or by an older tool) can be thawed.
  device.write("/sys/fs/cgroup/uid_1000/pid_1/cgroup.freeze", "1");
  const RunResult both = runTool(device, {"--freeze", "--unfreeze"});
  EXPECT_NE(both.out.find("app1000 uid:1000\nrefusing to freeze system uid 1000\n"
                          "Now processing:/sys/fs/cgroup/uid_1000/pid_1\n"),
            std::string::npos)
      << both.out;
  EXPECT_EQ(device.read("/sys/fs/cgroup/uid_1000/pid_1/cgroup.freeze"), "0");
  EXPECT_EQ(both.status, 0);
}

}  // namespace
}  // namespace slx::e2e
