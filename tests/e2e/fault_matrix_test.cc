// Every file the tool reads or writes, under every fault it can meet on a
// phone: missing, a directory in its place, no permission (an unprivileged
// run), a read-only file system, a full file system, a symbolic link. Each
// case pins the exact output, the exit status and what became of every file
// of the device tree: the settings files hold exactly their previous text or
// exactly the new one, and nothing else in the tree changes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "sandbox_runner.h"

namespace slx::e2e {
namespace {
namespace fs = std::filesystem;

constexpr std::string_view kFreeze = "/sys/fs/cgroup/uid_10123/pid_7/cgroup.freeze";
constexpr std::string_view kUidGroup = "/sys/fs/cgroup/uid_10123";
constexpr std::string_view kConfigFolder = "/data/system/Slumbrix/config";
constexpr int kUser = 10000;  // the unprivileged runs' uid and gid

// The outcome of an ordinary run with --freeze --speedon (the options of
// every case but one) on the standard device: one blacklisted app
// installed, with one process group.
const std::string kFound = "com.example.chat uid:10123\n";
const std::string kGroup = "Now processing:/sys/fs/cgroup/uid_10123/pid_7\n";
const std::string kSpeed = "speedmode turn on\n";
const std::string kListHeader = "Freeze,nowWhiteList:\n";
const std::string kList = "[0#com.other]\n";
const std::string kOrdinary = std::string(kBanner) + kFound + kGroup + kSpeed + kListHeader + kList;

const std::string kFreezerNew = savedFreezer(R"(["0#com.other"])");
const std::string kAdvanceNew = R"({"speedMode":true})";

std::string path(std::string_view devicePath) { return std::string(devicePath); }
std::string errorLine(const char* op, std::string_view devicePath, const char* description) {
  return std::string(op) + " " + path(devicePath) + ": " + description;
}

void chmodDevice(const Device& device, std::string_view devicePath, mode_t mode) {
  if (::chmod(device.host(devicePath).c_str(), mode) != 0) throw std::runtime_error("chmod failed");
}

// Replaces a file or folder by a relative symbolic link to a moved copy.
void replaceByLink(const Device& device, std::string_view devicePath, const std::string& targetName) {
  const fs::path from = device.host(devicePath);
  fs::rename(from, from.parent_path() / targetName);
  fs::create_symlink(targetName, from);
}

// Hands the whole tree to the unprivileged user, so that only the fault a
// case sets up stands in its way.
void handOver(const Device& device) {
  for (const auto& entry : fs::recursive_directory_iterator(device.root())) {
    if (::lchown(entry.path().c_str(), kUser, kUser) != 0) throw std::runtime_error("lchown failed");
  }
}

void makeFifo(const Device& device, std::string_view devicePath) {
  if (::mkfifo(device.host(devicePath).c_str(), 0644) != 0) throw std::runtime_error("mkfifo failed");
}

constexpr size_t kBlacklistLimit = 1024 * 1024;

// The standard blacklist, padded with blanks to `size` bytes.
std::string blacklistOfSize(size_t size) {
  std::string text = R"({"blacklist":["com.example.chat"]})";
  text.insert(text.size() - 1, size - text.size(), ' ');
  return text;
}

struct Case {
  std::string name = {};
  // A tmpfs mounted at this device folder before the files are written, and
  // filled to the last byte after the case's setup.
  std::string fullFolder = {};
  bool unprivileged = false;
  std::vector<std::string> readOnly = {};
  std::vector<std::string> args = {"--freeze", "--speedon"};
  std::function<void(const Device&)> setup = {};
  std::string out = {};
  std::string fatal = {};  // the fatal exit's text, after the stamp; empty: no standard error
  int status = 0;
  // Device paths whose bytes the run changes, with their bytes afterwards;
  // every other entry of the tree must stay as it was.
  std::map<std::string, std::string> changed = {};
};

// What an ordinary run changes.
std::map<std::string, std::string> allNew() {
  return {{path(kFreezerConfig), kFreezerNew}, {path(kAdvanceConfig), kAdvanceNew}, {path(kFreeze), "1"}};
}
std::map<std::string, std::string> allNewBut(std::string_view untouched) {
  auto changes = allNew();
  changes.erase(path(untouched));
  return changes;
}

// A freezer configuration whose saved text needs more room than its old
// text held: each "<" is written back as the six bytes \u003c, past the one
// page the old text occupies.
const std::string kLongFreezeMode(1000, '<');
const std::string kFreezerGrowing =
    R"({"freezeMode":")" + kLongFreezeMode + R"(","whiteAppSet":["0#com.example.chat","0#com.other"]})";

std::vector<Case> cases() {
  const std::string bannerOnly(kBanner);
  const std::string beforeSpeed = std::string(kBanner) + kFound + kGroup;
  std::vector<Case> c;

  // The blacklist: read only, so a fault either ends the run or changes nothing.
  c.push_back({.name = "BlacklistMissing",
               .setup = [](const Device& d) { d.remove(kBlacklist); },
               .out = bannerOnly,
               .fatal = errorLine("open", kBlacklist, "no such file or directory"),
               .status = 1});
  c.push_back({.name = "BlacklistDirectory",
               .setup = [](const Device& d) { d.remove(kBlacklist); d.mkdir(kBlacklist); },
               .out = bannerOnly,
               .fatal = errorLine("read", kBlacklist, "is a directory"),
               .status = 1});
  c.push_back({.name = "BlacklistNoPermission",
               .unprivileged = true,
               .setup = [](const Device& d) { chmodDevice(d, kBlacklist, 0); },
               .out = bannerOnly,
               .fatal = errorLine("open", kBlacklist, "permission denied"),
               .status = 1});
  c.push_back({.name = "BlacklistReadOnly", .readOnly = {path(kBlacklist)}, .out = kOrdinary, .changed = allNew()});
  c.push_back({.name = "BlacklistFullFileSystem",
               .fullFolder = "/sdcard/Android/slxhelper",
               .out = kOrdinary,
               .changed = allNew()});
  c.push_back({.name = "BlacklistSymlink",
               .setup = [](const Device& d) { replaceByLink(d, kBlacklist, "blacklist.target.json"); },
               .out = kOrdinary,
               .changed = allNew()});
  // Other apps can write shared storage: nothing put there may hold the run
  // up or fill the memory.
  c.push_back({.name = "BlacklistFifo",
               .setup = [](const Device& d) { d.remove(kBlacklist); makeFifo(d, kBlacklist); },
               .out = bannerOnly,
               .fatal = errorLine("read", kBlacklist, "not a regular file"),
               .status = 1});
  c.push_back({.name = "BlacklistCharacterDevice",
               .setup = [](const Device& d) { d.remove(kBlacklist); d.symlink("/dev/zero", kBlacklist); },
               .out = bannerOnly,
               .fatal = errorLine("read", kBlacklist, "not a regular file"),
               .status = 1});
  c.push_back({.name = "BlacklistOverOneMebibyte",
               .setup = [](const Device& d) { d.write(kBlacklist, blacklistOfSize(kBlacklistLimit + 1)); },
               .out = bannerOnly,
               .fatal = errorLine("read", kBlacklist, "file too large"),
               .status = 1});
  c.push_back({.name = "BlacklistOfOneMebibyte",
               .setup = [](const Device& d) { d.write(kBlacklist, blacklistOfSize(kBlacklistLimit)); },
               .out = kOrdinary,
               .changed = allNew()});
  c.push_back({.name = "BlacklistDanglingSymlink",
               .setup = [](const Device& d) { d.remove(kBlacklist); d.symlink("gone.json", kBlacklist); },
               .out = bannerOnly,
               .fatal = errorLine("open", kBlacklist, "no such file or directory"),
               .status = 1});

  // The freezer configuration: loaded first, saved last.
  const std::string saveFailed = beforeSpeed + kSpeed + kListHeader;
  c.push_back({.name = "FreezerMissing",
               .setup = [](const Device& d) { d.remove(kFreezerConfig); },
               .out = bannerOnly,
               .fatal = errorLine("open", kFreezerConfig, "no such file or directory"),
               .status = 1});
  c.push_back({.name = "FreezerDirectory",
               .setup = [](const Device& d) { d.remove(kFreezerConfig); d.mkdir(kFreezerConfig); },
               .out = bannerOnly,
               .fatal = errorLine("read", kFreezerConfig, "is a directory"),
               .status = 1});
  c.push_back({.name = "FreezerNotReadable",
               .unprivileged = true,
               .setup = [](const Device& d) { chmodDevice(d, kFreezerConfig, 0); },
               .out = bannerOnly,
               .fatal = errorLine("open", kFreezerConfig, "permission denied"),
               .status = 1});
  c.push_back({.name = "FreezerNotWritable",
               .unprivileged = true,
               .setup = [](const Device& d) { chmodDevice(d, kFreezerConfig, 0444); },
               .out = saveFailed + errorLine("open", kFreezerConfig, "permission denied") + "\n" + kList,
               .status = 1,
               .changed = allNewBut(kFreezerConfig)});
  // With --unfreeze too: a failed save doesn't stop the next one, and each
  // failure is its own line before the list it was saving.
  c.push_back({.name = "FreezerReadOnly",
               .readOnly = {path(kFreezerConfig)},
               .args = {"--freeze", "--unfreeze", "--speedon"},
               .out = beforeSpeed + kGroup + kSpeed + kListHeader +
                      errorLine("open", kFreezerConfig, "read-only file system") + "\n" + kList +
                      "Unfreeze,nowWhiteList:\n" + errorLine("open", kFreezerConfig, "read-only file system") +
                      "\n[0#com.example.chat 0#com.other]\n",
               .status = 1,
               // Frozen and thawed: the control file holds "0" as before.
               .changed = {{path(kAdvanceConfig), kAdvanceNew}}});
  c.push_back({.name = "FreezerFullNewTextLonger",
               .fullFolder = path(kConfigFolder),
               .setup = [](const Device& d) { d.write(kFreezerConfig, kFreezerGrowing); },
               .out = saveFailed + errorLine("write", kFreezerConfig, "no space left on device") + "\n" + kList,
               .status = 1,
               .changed = allNewBut(kFreezerConfig)});
  // Both settings files on a full file system, each new text fitting where
  // its old one stood: both saves succeed.
  c.push_back({.name = "SettingsFullNewTextsFit", .fullFolder = path(kConfigFolder), .out = kOrdinary, .changed = allNew()});
  // A link is followed both ways: the file it names gets the new text and
  // the link stays a link.
  c.push_back({.name = "FreezerSymlink",
               .setup = [](const Device& d) { replaceByLink(d, kFreezerConfig, "FreezerConfig.target.json"); },
               .out = kOrdinary,
               .changed = {{path(kConfigFolder) + "/FreezerConfig.target.json", kFreezerNew},
                           {path(kAdvanceConfig), kAdvanceNew},
                           {path(kFreeze), "1"}}});

  // The advance configuration: loaded and saved by the speed-mode switch,
  // after the processes are frozen and before the whitelist update.
  c.push_back({.name = "AdvanceMissing",
               .setup = [](const Device& d) { d.remove(kAdvanceConfig); },
               .out = beforeSpeed,
               .fatal = errorLine("open", kAdvanceConfig, "no such file or directory"),
               .status = 1,
               .changed = {{path(kFreeze), "1"}}});
  c.push_back({.name = "AdvanceDirectory",
               .setup = [](const Device& d) { d.remove(kAdvanceConfig); d.mkdir(kAdvanceConfig); },
               .out = beforeSpeed,
               .fatal = errorLine("read", kAdvanceConfig, "is a directory"),
               .status = 1,
               .changed = {{path(kFreeze), "1"}}});
  c.push_back({.name = "AdvanceNotReadable",
               .unprivileged = true,
               .setup = [](const Device& d) { chmodDevice(d, kAdvanceConfig, 0); },
               .out = beforeSpeed,
               .fatal = errorLine("open", kAdvanceConfig, "permission denied"),
               .status = 1,
               .changed = {{path(kFreeze), "1"}}});
  c.push_back({.name = "AdvanceNotWritable",
               .unprivileged = true,
               .setup = [](const Device& d) { chmodDevice(d, kAdvanceConfig, 0444); },
               .out = beforeSpeed + errorLine("open", kAdvanceConfig, "permission denied") + "\n" + kSpeed +
                      kListHeader + kList,
               .status = 1,
               .changed = allNewBut(kAdvanceConfig)});
  c.push_back({.name = "AdvanceReadOnly",
               .readOnly = {path(kAdvanceConfig)},
               .out = beforeSpeed + errorLine("open", kAdvanceConfig, "read-only file system") + "\n" + kSpeed +
                      kListHeader + kList,
               .status = 1,
               .changed = allNewBut(kAdvanceConfig)});
  c.push_back({.name = "AdvanceSymlink",
               .setup = [](const Device& d) { replaceByLink(d, kAdvanceConfig, "AdvanceConfig.target.json"); },
               .out = kOrdinary,
               .changed = {{path(kFreezerConfig), kFreezerNew},
                           {path(kConfigFolder) + "/AdvanceConfig.target.json", kAdvanceNew},
                           {path(kFreeze), "1"}}});

  // The package list: without it nothing that was asked can be done.
  const std::string packagesMissing = std::string(kBanner) + "can not read packages.list " +
                                      errorLine("open", kPackages, "no such file or directory") + "\n";
  c.push_back({.name = "PackagesMissing",
               .setup = [](const Device& d) { d.remove(kPackages); },
               .out = packagesMissing,
               .status = 1});
  // Opened but not read: the run goes on without the packages.
  c.push_back({.name = "PackagesDirectory",
               .setup = [](const Device& d) { d.remove(kPackages); d.mkdir(kPackages); },
               .out = std::string(kBanner) + "can not read packages.list " +
                      errorLine("read", kPackages, "is a directory") + "\n" + kSpeed + kListHeader + kList,
               .status = 1,
               .changed = allNewBut(kFreeze)});
  c.push_back({.name = "PackagesNoPermission",
               .unprivileged = true,
               .setup = [](const Device& d) { chmodDevice(d, kPackages, 0); },
               .out = std::string(kBanner) + "can not read packages.list " +
                      errorLine("open", kPackages, "permission denied") + "\n",
               .status = 1});
  c.push_back({.name = "PackagesReadOnly", .readOnly = {path(kPackages)}, .out = kOrdinary, .changed = allNew()});
  // All of /data/system full: the package list reads as ever and both saves fit.
  c.push_back({.name = "PackagesFullFileSystem", .fullFolder = "/data/system", .out = kOrdinary, .changed = allNew()});
  c.push_back({.name = "PackagesSymlink",
               .setup = [](const Device& d) { replaceByLink(d, kPackages, "packages.target.list"); },
               .out = kOrdinary,
               .changed = allNew()});

  // The process group's control file and the groups themselves: every
  // failure is one line and the run goes on with status 0. A write that
  // fails (a full file system) is the group walk's case in
  // cgroup_freeze_test.cc, with another group going on past it.
  const auto groupFault = [](const char* op, std::string_view p, const char* description) {
    return std::string(kBanner) + kFound + kGroup + errorLine(op, p, description) + "\n" + kSpeed + kListHeader + kList;
  };
  c.push_back({.name = "FreezeFileMissing",
               .setup = [](const Device& d) { d.remove(kFreeze); },
               .out = kOrdinary,
               .changed = allNew()});
  c.push_back({.name = "FreezeFileDirectory",
               .setup = [](const Device& d) { d.remove(kFreeze); d.mkdir(kFreeze); },
               .out = groupFault("open", kFreeze, "is a directory"),
               .changed = allNewBut(kFreeze)});
  c.push_back({.name = "FreezeFileNoPermission",
               .unprivileged = true,
               .setup = [](const Device& d) { chmodDevice(d, kFreeze, 0444); },
               .out = groupFault("open", kFreeze, "permission denied"),
               .changed = allNewBut(kFreeze)});
  c.push_back({.name = "FreezeFileReadOnly",
               .readOnly = {"/sys/fs/cgroup"},
               .out = groupFault("open", kFreeze, "read-only file system"),
               .changed = allNewBut(kFreeze)});
  c.push_back({.name = "FreezeFileSymlink",
               .setup = [](const Device& d) { replaceByLink(d, kFreeze, "../state"); },
               .out = groupFault("open", kFreeze, "too many levels of symbolic links"),
               .changed = allNewBut(kFreeze)});
  // A link named like a process group is no group: passed over in silence.
  c.push_back({.name = "GroupSymlink",
               .setup = [](const Device& d) { replaceByLink(d, "/sys/fs/cgroup/uid_10123/pid_7", "real_7"); },
               .out = std::string(kBanner) + kFound + kSpeed + kListHeader + kList,
               .changed = allNewBut(kFreeze)});
  c.push_back({.name = "UidGroupMissing",
               .setup = [](const Device& d) { d.remove(kUidGroup); },
               .out = std::string(kBanner) + kFound + errorLine("open", kUidGroup, "no such file or directory") +
                      "\n" + kSpeed + kListHeader + kList,
               .changed = allNewBut(kFreeze)});
  c.push_back({.name = "UidGroupNotADirectory",
               .setup = [](const Device& d) { d.remove(kUidGroup); d.write(kUidGroup, "0"); },
               .out = std::string(kBanner) + kFound + errorLine("open", kUidGroup, "not a directory") + "\n" +
                      kSpeed + kListHeader + kList,
               .changed = allNewBut(kFreeze)});
  c.push_back({.name = "UidGroupNoPermission",
               .unprivileged = true,
               .setup = [](const Device& d) { chmodDevice(d, kUidGroup, 0); },
               .out = std::string(kBanner) + kFound + errorLine("open", kUidGroup, "permission denied") + "\n" +
                      kSpeed + kListHeader + kList,
               .changed = allNewBut(kFreeze)});
  // The folder that holds the uid groups is listed to see which groups are
  // there; one that can be searched but not listed is looked in all the same.
  c.push_back({.name = "CgroupRootCannotBeListed",
               .unprivileged = true,
               .setup = [](const Device& d) { chmodDevice(d, "/sys/fs/cgroup", 0111); },
               .out = kOrdinary,
               .changed = allNew()});
  // The uid group is opened as a directory, following a link; its process
  // groups are then reached inside the folder the link names.
  c.push_back({.name = "UidGroupSymlink",
               .setup = [](const Device& d) { replaceByLink(d, kUidGroup, "uid_real"); },
               .out = kOrdinary,
               .changed = {{path(kFreezerConfig), kFreezerNew},
                           {path(kAdvanceConfig), kAdvanceNew},
                           {"/sys/fs/cgroup/uid_real/pid_7/cgroup.freeze", "1"}}});
  return c;
}

class FaultMatrix : public testing::TestWithParam<Case> {};

TEST_P(FaultMatrix, ExactOutcomeAndNoOtherChange) {
  SLX_REQUIRE_SANDBOX();
  const Case& c = GetParam();
  if (c.unprivileged && ::geteuid() != 0) GTEST_SKIP() << "an unprivileged run needs root to set it up";

  Device device;
  std::unique_ptr<TmpfsMount> mount;
  if (!c.fullFolder.empty()) {
    mount = std::make_unique<TmpfsMount>(device, c.fullFolder, 64 * 1024);
    if (mount->failure()) GTEST_SKIP() << "no full file system here: " << *mount->failure();
  }
  writeFiles(device, {.freezer = R"({"whiteAppSet":["0#com.example.chat","0#com.other"]})"});
  device.write(kFreeze, "0");
  if (c.unprivileged) handOver(device);
  if (c.setup) c.setup(device);
  if (mount) fillFileSystem(device, c.fullFolder);

  const std::map<std::string, std::string> before = device.snapshot();
  RunOptions options;
  options.readOnly = c.readOnly;
  if (c.unprivileged) options.asUid = kUser;
  const RunResult run = runTool(device, c.args, options);

  EXPECT_EQ(run.out, c.out);
  if (c.fatal.empty()) {
    EXPECT_EQ(run.err, "");
  } else {
    // The stamp is the moment of the failure, in UTC.
    const std::regex stamped(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} )" + std::regex_replace(c.fatal, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") + "\n");
    EXPECT_TRUE(std::regex_match(run.err, stamped)) << run.err;
  }
  EXPECT_EQ(run.status, c.status);

  std::map<std::string, std::string> expected = before;
  for (const auto& [p, bytes] : c.changed) expected[p] = bytes;
  EXPECT_EQ(device.snapshot(), expected);
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultMatrix, testing::ValuesIn(cases()), CaseName());

}  // namespace
}  // namespace slx::e2e
