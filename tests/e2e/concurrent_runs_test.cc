// Two runs started together, as a timer that freezes when the screen goes off
// and thaws when it comes on starts them: the settings end as one run after
// the other leaves them, in one order or the other, and both runs succeed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "sandbox_runner.h"

namespace slx::e2e {
namespace {

constexpr int kPairs = 30;
const std::string kGroupFreeze = "/sys/fs/cgroup/uid_10123/pid_7/cgroup.freeze";

struct Pair {
  const char* name;
  std::vector<std::string> first;
  std::vector<std::string> second;
  std::string path;                // the settings file both runs save
  std::string before;
  std::set<std::string> outcomes;  // its text after the two runs in either order
};

const std::string kFreezerBefore = R"({"whiteAppSet":["0#com.example.chat","0#com.other"],"kept":1})";
std::string freezer(std::string_view whitelist) { return savedFreezer(whitelist, R"("kept":1)"); }

const Pair kPairCases[] = {
    {"SpeedOnAndOff", {"-speedon"}, {"-speedoff"}, std::string(kAdvanceConfig), R"({"speedMode":false,"kept":1})",
     {R"({"speedMode":true,"kept":1})", R"({"speedMode":false,"kept":1})"}},
    // Freeze then unfreeze puts the entry back at the end; unfreeze then
    // freeze leaves it out. Both runs loading the same text, the second
    // save dropping the first one's change, gives neither.
    {"FreezeAndUnfreeze", {"-freeze"}, {"-unfreeze"}, std::string(kFreezerConfig), kFreezerBefore,
     {freezer(R"(["0#com.other","0#com.example.chat"])"), freezer(R"(["0#com.other"])")}},
};

class ConcurrentRuns : public testing::TestWithParam<Pair> {};

TEST_P(ConcurrentRuns, SaveOneAfterTheOther) {
  SLX_REQUIRE_SANDBOX();
  const Pair& p = GetParam();
  Device device;
  writeFiles(device, {.freezer = kFreezerBefore.c_str(), .advance = R"({"speedMode":false,"kept":1})"});
  for (int i = 0; i < kPairs; ++i) {
    device.write(p.path, p.before);
    device.write(kGroupFreeze, "");
    RunResult first;
    RunResult second;
    std::thread other([&] { second = runTool(device, p.second); });
    first = runTool(device, p.first);
    other.join();

    EXPECT_EQ(first.status, 0) << first.out << first.err;
    EXPECT_EQ(second.status, 0) << second.out << second.err;
    const std::string after = device.read(p.path);
    EXPECT_TRUE(p.outcomes.contains(after)) << "pair " << i << " left " << after;
    // The processes end as the run that saved last left them.
    if (after == freezer(R"(["0#com.other"])")) {
      EXPECT_EQ(device.read(kGroupFreeze), "1");
    } else if (after == freezer(R"(["0#com.other","0#com.example.chat"])")) {
      EXPECT_EQ(device.read(kGroupFreeze), "0");
    }
    if (HasFailure()) break;
  }
}

INSTANTIATE_TEST_SUITE_P(Pairs, ConcurrentRuns, testing::ValuesIn(kPairCases), CaseName());

// The settings folder's lock, held by the test as another run would hold it.
class FolderLock {
 public:
  explicit FolderLock(const std::string& folder) : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ < 0 || ::flock(fd_, LOCK_EX) != 0) throw std::runtime_error("can't lock " + folder);
  }
  ~FolderLock() { release(); }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  void release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

using Clock = std::chrono::steady_clock;
constexpr auto kPatience = std::chrono::seconds(10);

TEST(SettingsLock, ARunWaitsForTheHolderAndSavesWhenItLetsGo) {
  SLX_REQUIRE_SANDBOX();
  Device device;
  writeFiles(device, {});
  FolderLock lock(device.host("/data/system/Slumbrix/config"));

  std::atomic<bool> done = false;
  RunResult run;
  std::thread waiting([&] {
    run = runTool(device, {"-speedon"});
    done = true;
  });
  // A run takes milliseconds; this one waits.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_FALSE(done) << run.out;
  EXPECT_EQ(device.read(kAdvanceConfig), R"({"speedMode":false})");

  const auto released = Clock::now();
  lock.release();
  waiting.join();
  EXPECT_LT(Clock::now() - released, kPatience - std::chrono::seconds(2)) << "waited on after the release";
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(device.read(kAdvanceConfig), R"({"speedMode":true})");
}

TEST(SettingsLock, AHolderThatNeverLetsGoCostsTenSeconds) {
  SLX_REQUIRE_SANDBOX();
  Device device;
  writeFiles(device, {});
  FolderLock lock(device.host("/data/system/Slumbrix/config"));

  const auto start = Clock::now();
  const RunResult run = runTool(device, {"-speedon"});
  EXPECT_GE(Clock::now() - start, kPatience);
  // Then it goes on without the lock, saying nothing of it.
  EXPECT_EQ(run.out, std::string(kBanner) + "com.example.chat uid:10123\nspeedmode turn on\n");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(device.read(kAdvanceConfig), R"({"speedMode":true})");
}

}  // namespace
}  // namespace slx::e2e
