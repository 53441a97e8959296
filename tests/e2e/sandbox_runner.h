#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace slx::e2e {

// A scratch device tree on the host: its files appear inside the sandbox at
// the tool's fixed paths (/sdcard/Android/slxhelper, /data/system,
// /sys/fs/cgroup). Removed with everything in it when it goes out of scope.
class Device {
 public:
  Device();
  ~Device();
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  const std::string& root() const { return root_; }
  // Host path of a device path: "/data/system/packages.list" → root + that.
  std::string host(std::string_view devicePath) const;

  // Writes a file, creating its folders.
  void write(std::string_view devicePath, std::string_view content) const;
  std::string read(std::string_view devicePath) const;
  bool exists(std::string_view devicePath) const;
  void mkdir(std::string_view devicePath) const;  // with parents
  void symlink(std::string_view target, std::string_view devicePath) const;
  void remove(std::string_view devicePath) const;  // recursively

  // Every entry of the tree by its device path: a file's bytes, "<dir>" for a
  // folder, "-> target" for a symbolic link, "<special>" for anything else. Two snapshots compare equal when
  // nothing in the tree was created, removed or changed.
  std::map<std::string, std::string> snapshot() const;

 private:
  std::string root_;
};

struct RunOptions {
  std::vector<std::string> readOnly;                        // device paths bound read-only
  std::vector<std::pair<std::string, std::string>> env;     // set inside the sandbox
  std::optional<int> asUid;                                 // run unprivileged
  // Everything read-only (the device folders and the sandbox's own root)
  // except the device paths in `writable`, which must exist: no write of the
  // tool can land anywhere else.
  bool locked = false;
  std::vector<std::string> writable;                        // device paths bound writable
  // A host folder seen at /sys/fs/cgroup instead of the device's own (a real
  // cgroup v2 hierarchy, for one). Bound into the sandbox only, so the host's
  // mounts stay as they were.
  std::optional<std::string> cgroupHost;
  // A host cgroup v2 group below `cgroupHost` that the tool starts in.
  std::optional<std::string> startInCgroup;
  // A host device node seen at /dev/binder (/dev/null, say): a stand-in for
  // the binder device, whose calls strace's fault injection then answers.
  std::optional<std::string> binderNode;
  // A host file seen at /proc/locks: the file locks the kernel would list.
  std::optional<std::string> locksFile;
  // A command that runs the whole sandbox, from outside it (a tracer that
  // follows every process the sandbox starts): its words go in front.
  std::vector<std::string> outside;
  // Arguments for strace, under which the binary then runs: to kill it or
  // fail it at a chosen system call.
  std::vector<std::string> strace;
  // Standard output is a pipe whose reader is gone before the run starts.
  bool stdoutClosed = false;
  // The binary run as the module's page runs it: through the link
  // /data/adb/modules/slxhelper/system/bin/slxhelper-page.
  bool page = false;
  // Standard input, instead of /dev/null.
  std::optional<std::string> input;
  // A run still going after this long is killed: a tool that hangs fails its
  // test instead of holding up the suite.
  std::chrono::seconds timeout{120};
};

struct RunResult {
  std::string out;
  std::string err;
  int status = -1;  // exit status; 128 + signal when killed
  bool timedOut = false;
};

// Runs the unmodified slxhelper binary in the sandbox (scripts/sandbox.sh)
// on `device` with `args`.
RunResult runTool(const Device& device, const std::vector<std::string>& args, const RunOptions& options = {});

// Options that run the tool under strace with these arguments: to kill it or
// fail it at a chosen system call.
RunOptions traced(std::vector<std::string> straceArgs);
bool haveStrace();

// Why the sandbox can't run here, or nothing when it can.
std::optional<std::string> sandboxUnavailable();

// A tmpfs of `size` bytes (rounded up to whole pages) mounted on the host at a
// folder of the device tree, created when missing; unmounted when it goes out
// of scope. It stands for a full or failing file system on the device: the
// sandbox binds the device's folders with what is mounted below them.
class TmpfsMount {
 public:
  TmpfsMount(const Device& device, std::string_view devicePath, size_t size);
  ~TmpfsMount();
  TmpfsMount(const TmpfsMount&) = delete;
  TmpfsMount& operator=(const TmpfsMount&) = delete;

  // Why the mount failed (not root, no mount rights, ...), or nothing.
  const std::optional<std::string>& failure() const { return failure_; }

 private:
  std::string path_;
  std::optional<std::string> failure_;
};

// Fills the file system that holds the device folder with one more file,
// "filler", until no byte more fits.
void fillFileSystem(const Device& device, std::string_view deviceFolder);

// Standard output with the process groups' lines put in one order: within
// every run of consecutive "Now processing:<group>" lines (each with the
// lines about its own "<group>/cgroup.freeze", or ending in "<group>", that
// follow it) the groups are sorted by path. The tool handles them in the file system's listing order,
// which a test can't choose.
std::string sortGroupBlocks(std::string_view out);

// Writes the files of an ordinary device: the given blacklist, freezer and
// advance configurations and package list (each skipped when null).
struct Files {
  const char* blacklist = R"({"blacklist":["com.example.chat"]})";
  const char* freezer = R"({"whiteAppSet":["0#com.example.chat","0#com.other"]})";
  const char* advance = R"({"speedMode":false})";
  const char* packages = "com.example.chat 10123 0 /data/user/0/com.example.chat default 3003 0 1\n";
};
void writeFiles(const Device& device, const Files& files);

// The freezer configuration as a run saves it from a text that held no
// member of the record but the whitelist: every other member of the record
// written as absent, then `unknownMembers` (members the tool doesn't know, as
// "\"kept\":1", without the separating comma). `whiteAppSet` is the JSON
// text of the saved list.
std::string savedFreezer(std::string_view whiteAppSet, std::string_view unknownMembers = {});

namespace {
// Shows a case of a table by its name when a test fails, not as raw bytes.
// It stands in the unnamed namespace that each test file keeps its cases in,
// where argument-dependent lookup finds it for them.
template <class Case>
  requires requires(const Case& c) { std::string_view(c.name); }
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}
}  // namespace

// Names a parameterised case by its `name` member.
struct CaseName {
  template <class Case>
  std::string operator()(const testing::TestParamInfo<Case>& caseInfo) const {
    return caseInfo.param.name;
  }
};

inline constexpr std::string_view kBlacklist = "/sdcard/Android/slxhelper/blacklist.json";
inline constexpr std::string_view kFreezerConfig = "/data/system/Slumbrix/config/FreezerConfig.json";
inline constexpr std::string_view kAdvanceConfig = "/data/system/Slumbrix/config/AdvanceConfig.json";
inline constexpr std::string_view kPackages = "/data/system/packages.list";
inline constexpr std::string_view kBanner = "SlumbrixHelper v1.1 by VARNOKELTH\n";

}  // namespace slx::e2e

// Skips the test when the sandbox can't run on this machine.
#define SLX_REQUIRE_SANDBOX()                                                  \
  do {                                                                         \
    if (auto why = ::slx::e2e::sandboxUnavailable()) GTEST_SKIP() << *why;     \
  } while (0)
