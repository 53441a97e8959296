// A power cut right after a run, on the file system a phone keeps its
// settings on: the settings folder on a real ext4 file system (a loop
// device, mounted as Android mounts /data), cut off by the kernel's shutdown
// call without flushing its journal, then mounted again. Whatever the
// kernel had not yet written is lost, as in a power cut; the settings must
// come back as the run saved them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/types.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sandbox_runner.h"

namespace slx::e2e {
namespace {

// The shutdown call, shared by ext4 and f2fs, and its flag that drops the
// journal's unwritten part.
constexpr unsigned long kShutdown = _IOR('X', 125, __u32);
constexpr __u32 kNoLogFlush = 2;

constexpr std::string_view kConfigFolder = "/data/system/Slumbrix/config";

// Output of a shell command, or nothing when it failed.
std::optional<std::string> commandOutput(const std::string& command) {
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string out;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  if (::pclose(pipe) != 0) return std::nullopt;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// A 32 MiB ext4 file system on a loop device, mounted at a folder of the
// device tree; detached and removed when it goes out of scope.
class Ext4Folder {
 public:
  Ext4Folder(const Device& device, std::string_view devicePath) : mountPoint_(device.host(devicePath)) {
    if (::geteuid() != 0) {
      unavailable_ = "loop devices and mounts need root";
      return;
    }
    for (const char* tool : {"mkfs.ext4", "losetup"}) {
      if (std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) != 0) {
        unavailable_ = std::string(tool) + " is not installed";
        return;
      }
    }
    image_ = device.root() + ".ext4";
    if (std::system(("truncate -s 32M '" + image_ + "' && mkfs.ext4 -q -F '" + image_ + "' >/dev/null 2>&1").c_str()) !=
        0) {
      unavailable_ = "mkfs.ext4 failed on " + image_;
      return;
    }
    std::filesystem::create_directories(mountPoint_);
    if (!attach()) {
      unavailable_ = "no loop device could be attached";
    } else if (!mount()) {
      unavailable_ = "can't mount " + loop_ + " as ext4: " + std::strerror(errno);
    }
  }

  ~Ext4Folder() {
    if (mounted_) (void)::umount2(mountPoint_.c_str(), MNT_DETACH);
    detach();
    if (!image_.empty()) std::filesystem::remove(image_);
  }

  Ext4Folder(const Ext4Folder&) = delete;
  Ext4Folder& operator=(const Ext4Folder&) = delete;

  const std::optional<std::string>& unavailable() const { return unavailable_; }

  // The power cut: nothing more reaches the disk, not even the journal's
  // last transactions. Then the file system is mounted again, replaying what
  // the journal had on the disk.
  void cutPowerAndRemount() {
    const int fd = ::open(mountPoint_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    __u32 flags = kNoLogFlush;
    const int rc = ::ioctl(fd, kShutdown, &flags);
    const int error = errno;
    ::close(fd);
    ASSERT_EQ(rc, 0) << "shutdown: " << std::strerror(error);
    // Detached, and the image attached anew: another test's sandbox may
    // still hold a copy of this mount for a moment, and mounting the same
    // loop device again would hand back the file system that was shut down.
    ASSERT_EQ(::umount2(mountPoint_.c_str(), MNT_DETACH), 0) << std::strerror(errno);
    mounted_ = false;
    detach();
    ASSERT_TRUE(attach()) << "no loop device could be attached";
    ASSERT_TRUE(mount()) << std::strerror(errno);
  }

 private:
  // As Android mounts /data: no access times, no forced writeback of
  // replaced files.
  bool mount() {
    mounted_ = ::mount(loop_.c_str(), mountPoint_.c_str(), "ext4", MS_NOATIME, "noauto_da_alloc") == 0;
    return mounted_;
  }

  bool attach() {
    const auto loop = commandOutput("losetup --find --show '" + image_ + "' 2>/dev/null");
    if (loop) loop_ = *loop;
    return !loop_.empty();
  }

  // Freed at once, or as soon as nothing holds it any more.
  void detach() {
    // A device that can't be freed is left to the kernel; the test's result stands.
    if (!loop_.empty()) (void)commandOutput("losetup -d " + loop_ + " 2>/dev/null");
    loop_.clear();
  }

  std::string mountPoint_;
  std::string image_;
  std::string loop_;
  bool mounted_ = false;
  std::optional<std::string> unavailable_;
};

// The indented freezer text shrinks when saved compactly; a compact one
// grows when an entry is added. The advance text shrinks or grows by one
// byte (true against false).
const std::string kIndented =
    "{\n  \"blackPendingSet\": null,\n  \"freezeMode\": \"\",\n  \"ongoingAppSet\": null,\n"
    "  \"playAppSet\": null,\n  \"whiteAppSet\": [\"0#com.example.chat\", \"0#com.other\"],\n"
    "  \"whiteProcessSet\": null\n}\n";

struct Case {
  const char* name;
  std::vector<std::string> args;
  std::string freezerOld;
  std::string freezerNew;
  std::string advanceOld;
  std::string advanceNew;
  std::chrono::seconds before;  // between the run's end and the power cut
};

// Past the journal's five-second commit, which carries a new length to the
// disk on its own, but not the data the kernel writes back after 30 s.
constexpr std::chrono::seconds kAfterCommit{6};

const Case kCases[] = {
    {"ShrinkingAtOnce", {"--freeze", "--speedon"}, kIndented, savedFreezer(R"(["0#com.other"])"),
     R"({"speedMode":false})", R"({"speedMode":true})", std::chrono::seconds(0)},
    {"ShrinkingAfterTheJournalCommit", {"--freeze", "--speedon"}, kIndented, savedFreezer(R"(["0#com.other"])"),
     R"({"speedMode":false})", R"({"speedMode":true})", kAfterCommit},
    {"GrowingAtOnce", {"--unfreeze", "--speedoff"}, R"({"whiteAppSet":["0#com.other"]})",
     savedFreezer(R"(["0#com.other","0#com.example.chat"])"), R"({"speedMode":true})", R"({"speedMode":false})",
     std::chrono::seconds(0)},
    {"GrowingAfterTheJournalCommit", {"--unfreeze", "--speedoff"}, R"({"whiteAppSet":["0#com.other"]})",
     savedFreezer(R"(["0#com.other","0#com.example.chat"])"), R"({"speedMode":true})", R"({"speedMode":false})",
     kAfterCommit},
};

// The new text, or the new text still padded with blanks to the old length
// when the cut that follows the flush was lost: the same settings.
void expectNewSettings(const std::string& left, const std::string& old, const std::string& fresh) {
  if (left == fresh) return;
  const std::string padded = fresh.size() < old.size() ? fresh + std::string(old.size() - fresh.size(), ' ') : fresh;
  EXPECT_EQ(left, padded) << "neither the new text nor the new text padded";
}

class PowerCut : public testing::TestWithParam<Case> {};

TEST_P(PowerCut, TheSettingsComeBackAsSaved) {
  SLX_REQUIRE_SANDBOX();
  const Case& c = GetParam();
  Device device;
  Ext4Folder ext4(device, kConfigFolder);
  if (ext4.unavailable()) GTEST_SKIP() << "no ext4 loop device here: " << *ext4.unavailable();
  writeFiles(device, {.freezer = c.freezerOld.c_str(), .advance = c.advanceOld.c_str()});
  // The old settings are on the disk before the run, as they would long
  // have been on a phone.
  ::sync();

  const RunResult run = runTool(device, c.args);
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  std::this_thread::sleep_for(c.before);
  ext4.cutPowerAndRemount();
  if (HasFatalFailure()) return;

  expectNewSettings(device.read(kFreezerConfig), c.freezerOld, c.freezerNew);
  expectNewSettings(device.read(kAdvanceConfig), c.advanceOld, c.advanceNew);
  const RunResult next = runTool(device, {"--speedon"});
  EXPECT_EQ(next.err, "");
  EXPECT_EQ(next.status, 0) << next.out;
}

INSTANTIATE_TEST_SUITE_P(Saves, PowerCut, testing::ValuesIn(kCases), CaseName());

}  // namespace
}  // namespace slx::e2e
