// Freezing and thawing the process groups of a uid on a device tree: where
// the uid group is looked for (the flat layout, then apps/ and system/ of the
// split one), which entries count as process groups, the exact bytes
// written, and the failures at single groups that leave the run going. How
// each open failure of one group's control file ends is in the fault matrix;
// here, that the walk over a uid group's entries goes on past a failed open
// and a failed write.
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
#include <tuple>
#include <vector>

#include "sandbox_runner.h"

namespace slx::e2e {
namespace {

// The app's uid group in the flat layout and in the split one, and where
// the split one keeps system uids.
const std::string kUid = "/sys/fs/cgroup/uid_10123";
const std::string kApps = "/sys/fs/cgroup/apps/uid_10123";
const std::string kSystem = "/sys/fs/cgroup/system/uid_10123";
const std::string kChatFound = std::string(kBanner) + "com.example.chat uid:10123\n";

std::string processing(const std::string& group, const std::string& uidGroup = kUid) {
  return "Now processing:" + uidGroup + "/" + group + "\n";
}
std::string controlFile(const std::string& group, const std::string& uidGroup = kUid) {
  return uidGroup + "/" + group + "/cgroup.freeze";
}
std::string parentOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

// Only directories whose names begin with the bytes "pid_" are process
// groups; everything else in the uid group, its own control file included,
// stays as it was.
void groupsAmongLookalikes(const Device& d, const std::string& uidGroup) {
  d.write(uidGroup + "/cgroup.freeze", "0\n");
  d.write(uidGroup + "/cgroup.procs", "4242\n");
  d.write(uidGroup + "/pid_5", "a file named like a group");
  d.write(parentOf(uidGroup) + "/elsewhere/cgroup.freeze", "0");
  d.symlink("../elsewhere", uidGroup + "/pid_7");
  d.write(uidGroup + "/Pid_7/cgroup.freeze", "0");
  d.write(uidGroup + "/pid-7/cgroup.freeze", "0");
  d.write(uidGroup + "/pid/cgroup.freeze", "0");
  d.write(uidGroup + "/pi/cgroup.freeze", "0");
  d.mkdir(uidGroup + "/pid_");
  d.write(controlFile("pid_100", uidGroup), "0\n");
  d.write(uidGroup + "/pid_100/cgroup.procs", "100\n");
  d.mkdir(uidGroup + "/pid_99");
  d.write(parentOf(uidGroup) + "/uid_10124/pid_1/cgroup.freeze", "0");
}
const auto kFlatLookalikes = [](const Device& d) { groupsAmongLookalikes(d, kUid); };
const auto kAppsLookalikes = [](const Device& d) { groupsAmongLookalikes(d, kApps); };

std::string lookalikeLines(const std::string& uidGroup) {
  return processing("pid_", uidGroup) + processing("pid_100", uidGroup) + processing("pid_99", uidGroup);
}
std::map<std::string, std::string> lookalikeControlFiles(const std::string& uidGroup, const std::string& bytes) {
  return {{controlFile("pid_", uidGroup), bytes},
          {controlFile("pid_100", uidGroup), bytes},
          {controlFile("pid_99", uidGroup), bytes}};
}

// Two process groups whose control files are dangling links, never
// followed, so nothing is created where they point, and a third one that is
// written.
void unopenableControlFiles(const Device& d, const std::string& uidGroup) {
  d.mkdir(parentOf(uidGroup) + "/target");
  d.symlink("../../target/created", controlFile("pid_1", uidGroup));
  d.symlink("../../target/also", controlFile("pid_2", uidGroup));
  d.write(controlFile("pid_3", uidGroup), "0");
}

std::string unopenableLines(const std::string& uidGroup) {
  return processing("pid_1", uidGroup) + "open " + controlFile("pid_1", uidGroup) +
         ": too many levels of symbolic links\n" + processing("pid_2", uidGroup) + "open " +
         controlFile("pid_2", uidGroup) + ": too many levels of symbolic links\n" + processing("pid_3", uidGroup);
}

enum class Options { Freeze, Unfreeze, Both };

struct GroupCase {
  const char* name;
  std::function<void(const Device&)> layout;  // the uid group's entries
  Options options;
  std::string groups;  // the lines between the package's and the whitelist's
  // Control files with their bytes afterwards; every other entry stays.
  std::map<std::string, std::string> controlFiles;
  // A process group on a tmpfs filled to the last byte after the layout.
  std::string fullGroup = {};
};

const GroupCase kCases[] = {
    // Opened with truncation: the old "0\n" is gone, and files are created where missing.
    {"FreezeWritesOnlyProcessGroups", kFlatLookalikes, Options::Freeze, lookalikeLines(kUid),
     lookalikeControlFiles(kUid, "1")},
    {"ThawWritesOnlyProcessGroups", kFlatLookalikes, Options::Unfreeze, lookalikeLines(kUid),
     lookalikeControlFiles(kUid, "0")},
    {"UidGroupWithoutProcessGroupsPrintsNothing",
     [](const Device& d) {
       d.write(kUid + "/cgroup.freeze", "0");
       d.write(kUid + "/cgroup.procs", "");
     },
     Options::Freeze, "", {}},
    // A control file that can't be opened is reported for its group alone.
    // Two of them, so that a walk stopping at the first failure shows
    // whatever the listing order. Which open failure gives which line is
    // the fault matrix's.
    {"ControlFilesThatCannotBeOpenedLeaveTheOtherGroupsGoing",
     [](const Device& d) { unopenableControlFiles(d, kUid); }, Options::Freeze, unopenableLines(kUid),
     {{controlFile("pid_3"), "1"}}},
    // A write that the file system refuses (the only failed write the tests
    // make): the control file was created, the other group goes on.
    {"FailedWriteLeavesTheOtherGroupsGoing", [](const Device& d) { d.write(controlFile("pid_1"), "0"); },
     Options::Freeze,
     processing("pid_1") + processing("pid_2") + "write " + controlFile("pid_2") + ": no space left on device\n",
     {{controlFile("pid_1"), "1"}, {controlFile("pid_2"), ""}}, "pid_2"},

    // The split layout: the uid group under apps/, found there and named
    // there in every line; each option lists it anew.
    {"SplitFreezeWritesOnlyProcessGroups", kAppsLookalikes, Options::Freeze, lookalikeLines(kApps),
     lookalikeControlFiles(kApps, "1")},
    {"SplitThawWritesOnlyProcessGroups", kAppsLookalikes, Options::Unfreeze, lookalikeLines(kApps),
     lookalikeControlFiles(kApps, "0")},
    {"SplitFreezeAndThaw", kAppsLookalikes, Options::Both,
     processing("pid_", kApps) + processing("pid_", kApps) + processing("pid_100", kApps) +
         processing("pid_100", kApps) + processing("pid_99", kApps) + processing("pid_99", kApps),
     lookalikeControlFiles(kApps, "0")},
    {"SplitControlFileLinksAreNotFollowed", [](const Device& d) { unopenableControlFiles(d, kApps); },
     Options::Freeze, unopenableLines(kApps), {{controlFile("pid_3", kApps), "1"}}},
    // The first place that holds the group is the only one used.
    {"FlatGroupIsUsedBeforeApps",
     [](const Device& d) {
       d.write(controlFile("pid_1"), "0");
       d.write(controlFile("pid_2", kApps), "0");
     },
     Options::Freeze, processing("pid_1"), {{controlFile("pid_1"), "1"}}},
    {"AppsGroupIsUsedBeforeSystem",
     [](const Device& d) {
       d.write(controlFile("pid_1", kApps), "0");
       d.write(controlFile("pid_2", kSystem), "0");
     },
     Options::Freeze, processing("pid_1", kApps), {{controlFile("pid_1", kApps), "1"}}},
    // Found nowhere: the line an app without a running process always gave.
    {"NoGroupInEitherLayout",
     [](const Device& d) {
       d.write("/sys/fs/cgroup/apps/uid_10124/pid_1/cgroup.freeze", "0");
       d.write("/sys/fs/cgroup/system/uid_1000/pid_1/cgroup.freeze", "0");
     },
     Options::Freeze, "open " + kUid + ": no such file or directory\n", {}},
    // A group that is there but can't be opened is that group's failure:
    // the search ends with it and system/ is never looked at.
    {"AppsGroupThatCannotBeOpenedEndsTheSearch",
     [](const Device& d) {
       d.write(kApps, "not a directory");
       d.write(controlFile("pid_1", kSystem), "0");
     },
     Options::Freeze, "open " + kApps + ": not a directory\n", {}},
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

  const bool freeze = c.options != Options::Unfreeze;
  const bool unfreeze = c.options != Options::Freeze;
  std::vector<std::string> args;
  if (freeze) args.push_back("--freeze");
  if (unfreeze) args.push_back("--unfreeze");
  const RunResult run = runTool(device, args);

  EXPECT_EQ(sortGroupBlocks(run.out),
            kChatFound + c.groups + (freeze ? "Freeze,nowWhiteList:\n[0#com.other]\n" : "") +
                (unfreeze ? "Unfreeze,nowWhiteList:\n[0#com.example.chat 0#com.other]\n" : ""));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  for (const auto& [path, bytes] : c.controlFiles) expected[path] = bytes;
  expected[std::string(kFreezerConfig)] =
      savedFreezer(unfreeze ? R"(["0#com.example.chat","0#com.other"])" : R"(["0#com.other"])");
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

// The folders that hold uid groups are listed once per run. A group listed
// there but gone when it is opened (its app ended in between) is looked for
// further on; found nowhere, it gets the line of an app without a running
// process.
TEST(CgroupFreeze, GroupGoneSinceTheListingIsLookedForFurtherOn) {
  SLX_REQUIRE_SANDBOX();
  if (!haveStrace()) GTEST_SKIP() << "strace is not installed";
  const struct {
    const char* name;
    bool alsoInSystem;
    std::string groups;
  } cases[] = {
      {"gone", false, "open " + kUid + ": no such file or directory\n"},
      {"gone from apps/, in system/", true, processing("pid_1", kSystem)},
  };
  for (const auto& c : cases) {
    Device device;
    writeFiles(device, {});
    device.write(controlFile("pid_1", kApps), "0");
    if (c.alsoInSystem) device.write(controlFile("pid_1", kSystem), "0");
    // Every open of the group under apps/ fails as if it had just gone.
    const RunResult run =
        runTool(device, {"--freeze"},
                traced({"-f", "-qq", "-o", "/dev/null", "-P", kApps, "-e", "inject=openat:error=ENOENT"}));

    EXPECT_EQ(run.out, kChatFound + c.groups + "Freeze,nowWhiteList:\n[0#com.other]\n") << c.name;
    EXPECT_EQ(run.status, 0) << c.name;
    EXPECT_EQ(device.read(controlFile("pid_1", kApps)), "0") << c.name;
    if (c.alsoInSystem) {
      EXPECT_EQ(device.read(controlFile("pid_1", kSystem)), "1") << c.name;
    }
  }
}

// The copies of an app that other users run (a work profile, a second user,
// an app clone): user N's copy of uid U runs as N*100000+U in a uid group of
// its own, which a run that freezes or thaws handles after user 0's, user by
// user, each under a line of its own. Each case runs in the flat layout and
// with every group moved into the split layout's folder for its kind.
struct CloneCase {
  const char* name;
  const char* uid;                  // the package list's uid field
  std::vector<std::string> groups;  // uid groups with a process group pid_1 each
  Options options;
  // The lines after the package's own, with "@" for the folder that holds the
  // uid groups; the groups whose pid_1 ends up holding "1" and "0".
  std::string lines;
  std::vector<std::string> frozen = {};
  std::vector<std::string> thawed = {};
  bool noOption = false;
};

const CloneCase kCloneCases[] = {
    {"OnlyACloneRuns", "10123", {"99910123"}, Options::Freeze,
     "open /sys/fs/cgroup/uid_10123: no such file or directory\n"
     "com.example.chat uid:99910123\nNow processing:@/uid_99910123/pid_1\n",
     {"99910123"}},
    // Users 999, 10, 95 and 2, listed in no particular order, handled by
    // user number (which their names' order isn't); another app's copies and
    // a name the kernel never gives (a leading zero) stay as they were.
    {"EveryUserInAscendingOrder",
     "10123",
     {"99910123", "10123", "1010123", "9510123", "210123", "1010124", "0999910123"},
     Options::Freeze,
     "Now processing:@/uid_10123/pid_1\n"
     "com.example.chat uid:210123\nNow processing:@/uid_210123/pid_1\n"
     "com.example.chat uid:1010123\nNow processing:@/uid_1010123/pid_1\n"
     "com.example.chat uid:9510123\nNow processing:@/uid_9510123/pid_1\n"
     "com.example.chat uid:99910123\nNow processing:@/uid_99910123/pid_1\n",
     {"10123", "210123", "1010123", "9510123", "99910123"}},
    {"EachCopyFrozenThenThawed", "10123", {"10123", "1010123"}, Options::Both,
     "Now processing:@/uid_10123/pid_1\nNow processing:@/uid_10123/pid_1\n"
     "com.example.chat uid:1010123\nNow processing:@/uid_1010123/pid_1\nNow processing:@/uid_1010123/pid_1\n",
     {},
     {"10123", "1010123"}},
    {"ThawedToo", "10123", {"99910123"}, Options::Unfreeze,
     "open /sys/fs/cgroup/uid_10123: no such file or directory\n"
     "com.example.chat uid:99910123\nNow processing:@/uid_99910123/pid_1\n",
     {},
     {"99910123"}},
    // A system app is never frozen in any user, but thawed in every one.
    {"SystemAppRefusedInEveryUser", "1000", {"1000", "99901000"}, Options::Freeze,
     "refusing to freeze system uid 1000\n"
     "com.example.chat uid:99901000\nrefusing to freeze system uid 99901000\n"},
    {"SystemAppThawedInEveryUser", "1000", {"1000", "99901000"}, Options::Unfreeze,
     "Now processing:@/uid_1000/pid_1\ncom.example.chat uid:99901000\nNow processing:@/uid_99901000/pid_1\n", {},
     {"1000", "99901000"}},
    // A uid that isn't a plain number below 100000 has no copies to look
    // for: user 0's group alone, found by its text as ever.
    {"LeadingZeroLooksForNoCopies", "010123", {"010123", "99910123"}, Options::Freeze,
     "Now processing:@/uid_010123/pid_1\n", {"010123"}},
    {"UidOverTheUserRangeLooksForNoCopies", "110123", {"110123", "210123", "10110123"}, Options::Freeze,
     "Now processing:@/uid_110123/pid_1\n", {"110123"}},
    // Without an option the groups are never listed, and no copy is shown.
    {"NoOptionListsNoCopies", "10123", {"10123", "99910123"}, Options::Freeze, "", {}, {}, true},
};

class CloneWalk : public testing::TestWithParam<std::tuple<CloneCase, bool>> {};

TEST_P(CloneWalk, EveryRunningCopyInUserOrder) {
  SLX_REQUIRE_SANDBOX();
  const auto& [c, split] = GetParam();
  // In the split layout system uids live under system/, app uids under apps/.
  const std::string folder =
      std::string("/sys/fs/cgroup") + (!split ? "" : std::string(c.uid) == "1000" ? "/system" : "/apps");
  const auto groupFile = [&](const std::string& uid) { return folder + "/uid_" + uid + "/pid_1/cgroup.freeze"; };
  Device device;
  const std::string packages = std::string("com.example.chat ") + c.uid + " 0 /data/user/0/com.example.chat 3003 0 1\n";
  writeFiles(device, {.packages = packages.c_str()});
  for (const std::string& uid : c.groups) device.write(groupFile(uid), "-");
  auto expected = device.snapshot();

  const bool freeze = !c.noOption && c.options != Options::Unfreeze;
  const bool unfreeze = !c.noOption && c.options != Options::Freeze;
  std::vector<std::string> args;
  if (freeze) args.push_back("--freeze");
  if (unfreeze) args.push_back("--unfreeze");
  const RunResult run = runTool(device, args);

  std::string lines = c.lines;
  for (size_t at = lines.find('@'); at != std::string::npos; at = lines.find('@', at)) lines.replace(at, 1, folder);
  EXPECT_EQ(run.out, std::string(kBanner) + "com.example.chat uid:" + c.uid + "\n" + lines +
                         (freeze ? "Freeze,nowWhiteList:\n[0#com.other]\n" : "") +
                         (unfreeze ? "Unfreeze,nowWhiteList:\n[0#com.example.chat 0#com.other]\n" : ""));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  for (const std::string& uid : c.frozen) expected[groupFile(uid)] = "1";
  for (const std::string& uid : c.thawed) expected[groupFile(uid)] = "0";
  if (freeze || unfreeze) {
    expected[std::string(kFreezerConfig)] =
        savedFreezer(unfreeze ? R"(["0#com.example.chat","0#com.other"])" : R"(["0#com.other"])");
  }
  EXPECT_EQ(device.snapshot(), expected);
}

INSTANTIATE_TEST_SUITE_P(OtherUsers, CloneWalk, testing::Combine(testing::ValuesIn(kCloneCases), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<CloneCase, bool>>& caseInfo) {
                           return std::string(std::get<0>(caseInfo.param).name) +
                                  (std::get<1>(caseInfo.param) ? "Split" : "Flat");
                         });

// The system's own uids (below 10000: the system server is 1000) are never
// frozen, whatever the blacklist names; their value counts, not their text.
// Where the uid group lies doesn't matter: in the split layout system uids
// live under system/.
struct UidCase {
  const char* uid;
  bool refused;
  const char* layout = "";  // the uid group's folder below /sys/fs/cgroup
};

std::string uidGroup(const UidCase& c) { return std::string("/sys/fs/cgroup") + c.layout + "/uid_" + c.uid; }

TEST(CgroupFreeze, SystemUidsAreRefusedOnlyWhenFreezing) {
  SLX_REQUIRE_SANDBOX();
  const UidCase cases[] = {{"0", true},      {"1000", true},    {"9999", true},         {"0001000", true},
                           {"10000", false}, {"010101", false}, {"1001", true, "/system"}, {"10001", false, "/apps"}};
  std::string blacklist;
  std::string packages;
  for (const UidCase& c : cases) {
    blacklist += std::string(blacklist.empty() ? "" : ",") + "\"app" + c.uid + "\"";
    packages += std::string("app") + c.uid + " " + c.uid + " 0 /data/user/0/app 3003 0 1\n";
  }
  Device device;
  const std::string blacklistText = "{\"blacklist\":[" + blacklist + "]}";
  writeFiles(device, {.blacklist = blacklistText.c_str(), .freezer = "{}", .packages = packages.c_str()});
  for (const UidCase& c : cases) device.write(uidGroup(c) + "/pid_1/cgroup.freeze", "0");

  const RunResult freeze = runTool(device, {"--freeze"});

  std::string out(kBanner);
  for (const UidCase& c : cases) {
    out += std::string("app") + c.uid + " uid:" + c.uid + "\n";
    out += c.refused ? std::string("refusing to freeze system uid ") + c.uid + "\n"
                     : "Now processing:" + uidGroup(c) + "/pid_1\n";
    EXPECT_EQ(device.read(uidGroup(c) + "/pid_1/cgroup.freeze"), c.refused ? "0" : "1") << c.uid;
  }
  EXPECT_EQ(freeze.out.substr(0, out.size()), out);
  EXPECT_EQ(freeze.status, 0);

  // A system uid frozen before (by hand, or by an older tool) can be thawed,
  // in either layout.
  device.write("/sys/fs/cgroup/uid_1000/pid_1/cgroup.freeze", "1");
  device.write("/sys/fs/cgroup/system/uid_1001/pid_1/cgroup.freeze", "1");
  const RunResult both = runTool(device, {"--freeze", "--unfreeze"});
  EXPECT_NE(both.out.find("app1000 uid:1000\nrefusing to freeze system uid 1000\n"
                          "Now processing:/sys/fs/cgroup/uid_1000/pid_1\n"),
            std::string::npos)
      << both.out;
  EXPECT_NE(both.out.find("app1001 uid:1001\nrefusing to freeze system uid 1001\n"
                          "Now processing:/sys/fs/cgroup/system/uid_1001/pid_1\n"),
            std::string::npos)
      << both.out;
  EXPECT_EQ(device.read("/sys/fs/cgroup/uid_1000/pid_1/cgroup.freeze"), "0");
  EXPECT_EQ(device.read("/sys/fs/cgroup/system/uid_1001/pid_1/cgroup.freeze"), "0");
  EXPECT_EQ(both.status, 0);
}

}  // namespace
}  // namespace slx::e2e
