// The tool runs as root; it may write its two settings files and the
// "cgroup.freeze" files of the process groups under /sys/fs/cgroup/uid_<digits>/
// and nothing else. Each run below is checked twice:
//  - in an ordinary sandbox, every entry of the device tree (kind, mode,
//    owner, bytes, link target) is compared before and after, and only those
//    files may differ;
//  - on an identical device in a sandbox where everything is read-only, the
//    sandbox's own root included, except exactly those files: a write
//    anywhere else would fail there and show as other output, another status
//    or another tree than the ordinary run's.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "sandbox_runner.h"

namespace slx::e2e {
namespace {
namespace fs = std::filesystem;


const std::regex kFreezeFile(R"(/sys/fs/cgroup/uid_[0-9]+/pid_[^/]*/cgroup\.freeze)");

// Every entry of the tree with all that a write could change.
std::map<std::string, std::string> fullSnapshot(const Device& device) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(device.root())) {
    const std::string devicePath = entry.path().string().substr(device.root().size());
    struct stat st {};
    if (::lstat(entry.path().c_str(), &st) != 0) throw std::runtime_error("lstat " + entry.path().string());
    // A folder's size follows its entries, which are compared one by one.
    std::string description = std::to_string(st.st_mode) + " " + std::to_string(st.st_uid) + ":" +
                              std::to_string(st.st_gid) + " ";
    if (S_ISLNK(st.st_mode)) description += "-> " + fs::read_symlink(entry.path()).string();
    else if (S_ISREG(st.st_mode)) description += std::to_string(st.st_size) + " " + device.read(devicePath);
    entries[devicePath] = description;
  }
  return entries;
}

bool isRegularFile(const Device& device, const std::string& devicePath) {
  struct stat st {};
  return ::lstat(device.host(devicePath).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A freeze file the tool may write: named as one, and reached without a
// link on the way (a link named like a group is no group).
bool isGroupFreezeFile(const Device& device, const std::string& devicePath) {
  if (!std::regex_match(devicePath, kFreezeFile)) return false;
  struct stat st {};
  const std::string group = fs::path(device.host(devicePath)).parent_path().string();
  return ::lstat(group.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool mayWrite(const Device& device, const std::string& devicePath) {
  return devicePath == kFreezerConfig || devicePath == kAdvanceConfig || isGroupFreezeFile(device, devicePath);
}

// The only files the locked sandbox leaves writable.
std::vector<std::string> writableFiles(const Device& device) {
  std::vector<std::string> files;
  for (const auto& [devicePath, unused] : device.snapshot()) {
    if (mayWrite(device, devicePath) && isRegularFile(device, devicePath)) files.push_back(devicePath);
  }
  return files;
}

std::string withoutStamp(const std::string& err) {
  return std::regex_replace(err, std::regex(R"(^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} )"), "<stamp> ");
}

// A device with more than the tool should touch: two installed apps with
// several process groups, and beside them the uid group's own control file,
// a file and a link named like groups, a group of another app, and a line
// whose uid is no number.
void realisticDevice(const Device& d) {
  writeFiles(d, {.blacklist = R"({"blacklist":["com.example.chat","com.example.mail","com.example.gone","bad.uid"]})",
                 .freezer = R"({"blackPendingSet":[{"b":1,"a":[2]}],"freezeMode":"x","whiteAppSet":)"
                            R"(["0#com.example.chat","0#com.keep"],"unknownMember":{"kept":true}})",
                 .advance = R"({ "speedMode": false, "other": 1 })",
                 .packages = "com.example.chat 10123 0 /data/user/0/com.example.chat default 3003 0 1\n"
                             "com.example.mail 10124 0 /data/user/0/com.example.mail default 3003 0 1\n"
                             "com.example.other 10200 0 /data/user/0/com.example.other default 3003 0 1\n"
                             "bad.uid ../10200 0\n"});
  for (const char* group : {"/sys/fs/cgroup/uid_10123/pid_7", "/sys/fs/cgroup/uid_10123/pid_8",
                            "/sys/fs/cgroup/uid_10124/pid_9", "/sys/fs/cgroup/uid_10200/pid_10"})
    d.write(std::string(group) + "/cgroup.freeze", "0");
  d.write("/sys/fs/cgroup/uid_10123/cgroup.freeze", "0");
  d.write("/sys/fs/cgroup/uid_10123/pid_file", "0");
  d.write("/sys/fs/cgroup/uid_10123/elsewhere/cgroup.freeze", "0");
  d.symlink("elsewhere", "/sys/fs/cgroup/uid_10123/pid_link");
  d.mkdir("/sys/fs/cgroup/uid_10124/pid_11");  // a group without a control file yet
}

struct RunCase {
  std::string name;
  std::vector<std::string> args;
  std::function<void(const Device&)> fault = {};
};

class WriteLocations : public testing::TestWithParam<RunCase> {};

TEST_P(WriteLocations, OnlySettingsAndGroupFreezeFilesChange) {
  SLX_REQUIRE_SANDBOX();
  const RunCase& r = GetParam();
  Device device;
  realisticDevice(device);
  if (r.fault) r.fault(device);

  const auto before = fullSnapshot(device);
  const RunResult ordinary = runTool(device, r.args);
  const auto after = fullSnapshot(device);

  for (const auto& [devicePath, description] : after) {
    const auto old = before.find(devicePath);
    if (old != before.end() && old->second == description) continue;
    EXPECT_TRUE(mayWrite(device, devicePath)) << (old == before.end() ? "created " : "changed ") << devicePath;
  }
  for (const auto& [devicePath, unused] : before)
    EXPECT_TRUE(after.contains(devicePath)) << "removed " << devicePath;

  // The same run where nothing else can be written. A group's control file
  // that doesn't exist yet can't be bound, so it is left out there.
  Device locked;
  realisticDevice(locked);
  if (r.fault) r.fault(locked);
  locked.remove("/sys/fs/cgroup/uid_10124/pid_11");
  device.remove("/sys/fs/cgroup/uid_10124/pid_11");
  RunOptions options;
  options.locked = true;
  options.writable = writableFiles(locked);
  const RunResult confined = runTool(locked, r.args, options);
  const std::string groupLine = "Now processing:/sys/fs/cgroup/uid_10124/pid_11\n";
  std::string expectedOut = sortGroupBlocks(ordinary.out);
  for (size_t at; (at = expectedOut.find(groupLine)) != std::string::npos;) expectedOut.erase(at, groupLine.size());
  EXPECT_EQ(sortGroupBlocks(confined.out), expectedOut);
  EXPECT_EQ(withoutStamp(confined.err), withoutStamp(ordinary.err));
  EXPECT_EQ(confined.status, ordinary.status);
  EXPECT_EQ(fullSnapshot(locked), fullSnapshot(device));
}

INSTANTIATE_TEST_SUITE_P(
    Runs, WriteLocations,
    testing::Values(
        RunCase{"NoOptions", {}}, RunCase{"Freeze", {"--freeze"}}, RunCase{"Unfreeze", {"--unfreeze"}},
        RunCase{"Speedon", {"--speedon"}}, RunCase{"Speedoff", {"--speedoff"}},
        RunCase{"AllFour", {"--freeze", "--unfreeze", "--speedon", "--speedoff"}},
        RunCase{"PackageListDirectory", {"--freeze", "--speedon"},
            [](const Device& d) {
              d.remove(kPackages);
              d.mkdir(kPackages);
            }},
        RunCase{"PackageListMissing", {"--freeze", "--speedon"}, [](const Device& d) { d.remove(kPackages); }},
        RunCase{"AdvanceConfigMissing", {"--freeze", "--speedon"}, [](const Device& d) { d.remove(kAdvanceConfig); }},
        RunCase{"FreezerConfigBroken", {"--freeze"}, [](const Device& d) { d.write(kFreezerConfig, "{"); }},
        RunCase{"FreezeFileIsALink", {"--freeze"},
            [](const Device& d) {
              d.remove("/sys/fs/cgroup/uid_10123/pid_7/cgroup.freeze");
              d.symlink("../cgroup.freeze", "/sys/fs/cgroup/uid_10123/pid_7/cgroup.freeze");
            }}),
    CaseName());

}  // namespace
}  // namespace slx::e2e
