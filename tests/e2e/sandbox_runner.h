#pragma once

#include <optional>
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

 private:
  std::string root_;
};

struct RunOptions {
  std::vector<std::string> readOnly;                        // device paths bound read-only
  std::vector<std::pair<std::string, std::string>> env;     // set inside the sandbox
  std::optional<int> asUid;                                 // run unprivileged
};

struct RunResult {
  std::string out;
  std::string err;
  int status = -1;  // exit status; 128 + signal when killed
};

// Runs the unmodified slxhelper binary in the sandbox (scripts/sandbox.sh)
// on `device` with `args`.
RunResult runTool(const Device& device, const std::vector<std::string>& args, const RunOptions& options = {});

// Why the sandbox can't run here, or nothing when it can.
std::optional<std::string> sandboxUnavailable();

// Writes the files of an ordinary device: the given blacklist, freezer and
// advance configurations and package list (each skipped when null).
struct Files {
  const char* blacklist = R"({"blacklist":["com.example.chat"]})";
  const char* freezer = R"({"whiteAppSet":["0#com.example.chat","0#com.other"]})";
  const char* advance = R"({"speedMode":false})";
  const char* packages = "com.example.chat 10123 0 /data/user/0/com.example.chat default 3003 0 1\n";
};
void writeFiles(const Device& device, const Files& files);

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
