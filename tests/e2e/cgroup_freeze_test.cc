// Freezing and thawing the process groups of a uid on a device tree: which
// entries count as process groups, the exact bytes written, and the failures
// at single groups that leave the run going.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "sandbox_runner.h"

namespace slx::e2e {
namespace {

const std::string kUid = "/sys/fs/cgroup/uid_10123";
const std::string kChatFound = std::string(kBanner) + "com.example.chat uid:10123\n";
const std::string kFreezeTail = "Freeze,nowWhiteList:\n[0#com.other]\n";
const std::string kFrozenConfig =
    R"({"blackPendingSet":null,"freezeMode":"","ongoingAppSet":null,"playAppSet":null,)"
    R"("whiteAppSet":["0#com.other"],"whiteProcessSet":null})";

std::string processing(const std::string& group) { return "Now processing:" + kUid + "/" + group + "\n"; }

// Only directories whose names begin with the bytes "pid_" are process
// groups; everything else in the uid group, its own control file included,
// stays as it was.
TEST(CgroupFreeze, WritesOnlyProcessGroupsWithOneByte) {
  SLX_REQUIRE_SANDBOX();
  Device device;
  writeFiles(device, {});
  device.write(kUid + "/cgroup.freeze", "0\n");
  device.write(kUid + "/cgroup.procs", "4242\n");
  device.write(kUid + "/pid_5", "a file named like a group");
  device.write("/sys/fs/cgroup/elsewhere/cgroup.freeze", "0");
  device.symlink("../elsewhere", kUid + "/pid_7");
  device.write(kUid + "/Pid_7/cgroup.freeze", "0");
  device.write(kUid + "/pid-7/cgroup.freeze", "0");
  device.write(kUid + "/pid/cgroup.freeze", "0");
  device.write(kUid + "/pi/cgroup.freeze", "0");
  device.mkdir(kUid + "/pid_");
  device.write(kUid + "/pid_100/cgroup.freeze", "0\n");
  device.write(kUid + "/pid_100/cgroup.procs", "100\n");
  device.mkdir(kUid + "/pid_99");
  device.write("/sys/fs/cgroup/uid_10124/pid_1/cgroup.freeze", "0");
  auto expected = device.snapshot();

  const RunResult run = runTool(device, {"--freeze"});

  EXPECT_EQ(sortGroupBlocks(run.out),
            kChatFound + processing("pid_") + processing("pid_100") + processing("pid_99") + kFreezeTail);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  // Opened with truncation: the old "0\n" is gone, and files are created where missing.
  expected[kUid + "/pid_/cgroup.freeze"] = "1";
  expected[kUid + "/pid_100/cgroup.freeze"] = "1";
  expected[kUid + "/pid_99/cgroup.freeze"] = "1";
  expected[std::string(kFreezerConfig)] = kFrozenConfig;
  EXPECT_EQ(device.snapshot(), expected);
}

TEST(CgroupFreeze, UidGroupWithoutProcessGroupsPrintsNothing) {
  SLX_REQUIRE_SANDBOX();
  Device device;
  writeFiles(device, {});
  device.write(kUid + "/cgroup.freeze", "0");
  device.write(kUid + "/cgroup.procs", "");
  auto expected = device.snapshot();

  const RunResult run = runTool(device, {"--freeze"});

  EXPECT_EQ(run.out, kChatFound + kFreezeTail);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  expected[std::string(kFreezerConfig)] = kFrozenConfig;
  EXPECT_EQ(device.snapshot(), expected);
}

TEST(CgroupFreeze, MissingUidGroupIsOneLineAndExitZero) {
  SLX_REQUIRE_SANDBOX();
  Device device;
  writeFiles(device, {});
  device.write("/sys/fs/cgroup/uid_10124/pid_1/cgroup.freeze", "0");
  auto expected = device.snapshot();

  const RunResult run = runTool(device, {"--freeze"});

  EXPECT_EQ(run.out, kChatFound + "open " + kUid + ": no such file or directory\n" + kFreezeTail);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  expected[std::string(kFreezerConfig)] = kFrozenConfig;
  EXPECT_EQ(device.snapshot(), expected);
}

// A control file that can't be opened is reported for its group alone; a
// link there is never followed, dangling or not.
TEST(CgroupFreeze, ControlFileThatCannotBeOpenedLeavesTheOtherGroupsGoing) {
  SLX_REQUIRE_SANDBOX();
  Device device;
  writeFiles(device, {});
  device.write("/sys/fs/cgroup/target/cgroup.freeze", "0");
  device.symlink("../../target/cgroup.freeze", kUid + "/pid_1/cgroup.freeze");
  device.symlink("../../target/created", kUid + "/pid_2/cgroup.freeze");
  device.mkdir(kUid + "/pid_3/cgroup.freeze");
  device.write(kUid + "/pid_4/cgroup.freeze", "0");
  auto expected = device.snapshot();

  const RunResult run = runTool(device, {"--freeze"});

  const std::string loop = ": too many levels of symbolic links\n";
  EXPECT_EQ(sortGroupBlocks(run.out),
            kChatFound + processing("pid_1") + "open " + kUid + "/pid_1/cgroup.freeze" + loop + processing("pid_2") +
                "open " + kUid + "/pid_2/cgroup.freeze" + loop + processing("pid_3") + "open " + kUid +
                "/pid_3/cgroup.freeze: is a directory\n" + processing("pid_4") + kFreezeTail);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  expected[kUid + "/pid_4/cgroup.freeze"] = "1";
  expected[std::string(kFreezerConfig)] = kFrozenConfig;
  EXPECT_EQ(device.snapshot(), expected);
}

// Both options: every group gets "1" and then "0", each from a listing of
// its own. A FIFO as one group's control file, held open by the test,
// records every byte the tool wrote into it.
TEST(CgroupFreeze, FreezeAndUnfreezeWriteOneThenZero) {
  SLX_REQUIRE_SANDBOX();
  Device device;
  writeFiles(device, {});
  device.write(kUid + "/pid_1/cgroup.freeze", "0");
  device.mkdir(kUid + "/pid_2");
  const std::string fifo = device.host(kUid + "/pid_2/cgroup.freeze");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0) << std::strerror(errno);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0) << std::strerror(errno);

  const RunResult run = runTool(device, {"--freeze", "--unfreeze"});

  char bytes[16] = {};
  const ssize_t n = ::read(reader, bytes, sizeof bytes);
  ::close(reader);
  EXPECT_EQ(std::string(bytes, n > 0 ? static_cast<size_t>(n) : 0), "10");
  EXPECT_EQ(sortGroupBlocks(run.out), kChatFound + processing("pid_1") + processing("pid_1") + processing("pid_2") +
                                          processing("pid_2") + kFreezeTail +
                                          "Unfreeze,nowWhiteList:\n[0#com.example.chat 0#com.other]\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(device.read(kUid + "/pid_1/cgroup.freeze"), "0");
}

// A write that the file system refuses: a group on a full tmpfs.
TEST(CgroupFreeze, FailedWriteIsReportedAndTheNextGroupHandled) {
  SLX_REQUIRE_SANDBOX();
  Device device;
  writeFiles(device, {});
  device.write(kUid + "/pid_1/cgroup.freeze", "0");
  TmpfsMount full(device, kUid + "/pid_2", 4096);
  if (full.failure()) GTEST_SKIP() << "no full file system for the test: " << *full.failure();
  fillFileSystem(device, kUid + "/pid_2");

  const RunResult run = runTool(device, {"--freeze"});

  EXPECT_EQ(sortGroupBlocks(run.out), kChatFound + processing("pid_1") + processing("pid_2") + "write " + kUid +
                                          "/pid_2/cgroup.freeze: no space left on device\n" + kFreezeTail);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(device.read(kUid + "/pid_1/cgroup.freeze"), "1");
  EXPECT_EQ(device.read(kUid + "/pid_2/cgroup.freeze"), "");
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
