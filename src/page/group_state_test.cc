#include "page/group_state.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/unique_fd.h"

namespace slx::page {
namespace {

namespace fs = std::filesystem;

TEST(GroupState, FrozenOnlyByTheKernelsOwnLine) {
  char pattern[] = "/tmp/group_state_test.XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string uidGroup = pattern;
  const struct {
    const char* group;
    const char* events;  // nullptr: no file
    bool frozen;
  } cases[] = {
      {"pid_1", "populated 1\nfrozen 1\n", true},
      {"pid_2", "populated 1\nfrozen 0\n", false},
      {"pid_3", "frozen 1", true},
      {"pid_4", nullptr, false},
      {"pid_5", "frozen 10\n", false},
      {"pid_6", "populated 1\n frozen 1\n", false},
  };
  std::vector<std::string> groups;
  for (const auto& c : cases) {
    fs::create_directories(uidGroup + "/" + c.group);
    if (c.events) std::ofstream(uidGroup + "/" + c.group + "/cgroup.events") << c.events;
    groups.emplace_back(c.group);
  }
  // A link is not followed, even to a frozen group's file.
  fs::create_directories(uidGroup + "/pid_7");
  fs::create_symlink(uidGroup + "/pid_1/cgroup.events", uidGroup + "/pid_7/cgroup.events");
  groups.emplace_back("pid_7");

  const UniqueFd directory(::open(uidGroup.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(directory.valid());
  for (const auto& c : cases) EXPECT_EQ(isFrozen(directory.get(), c.group), c.frozen) << c.group;
  EXPECT_FALSE(isFrozen(directory.get(), "pid_7"));
  // Gone since it was listed.
  EXPECT_FALSE(isFrozen(directory.get(), "pid_8"));

  const CopyState state = copyState(directory.get(), groups, std::chrono::steady_clock::now());
  EXPECT_EQ(state.processes, 7u);
  EXPECT_EQ(state.frozen, 2u);
  fs::remove_all(uidGroup);
}

// A group told to freeze whose tasks the kernel hasn't stopped yet: its
// cgroup.freeze holds 1 and its cgroup.events still says "frozen 0".
TEST(GroupState, WaitsForGroupsToldToFreezeUntilTheyAreOrTheTimeIsUp) {
  using Clock = std::chrono::steady_clock;
  using std::chrono::milliseconds;
  char pattern[] = "/tmp/group_state_test.XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string uidGroup = pattern;
  const auto group = [&](const std::string& name, const char* freeze, const char* frozen) {
    fs::create_directories(uidGroup + "/" + name);
    std::ofstream(uidGroup + "/" + name + "/cgroup.freeze") << freeze << "\n";
    std::ofstream(uidGroup + "/" + name + "/cgroup.events") << "populated 1\nfrozen " << frozen << "\n";
  };
  group("pid_1", "1", "0");  // frozen a moment later
  group("pid_2", "1", "0");  // never: a task that doesn't stop
  group("pid_3", "0", "0");  // thawed: nothing to wait for
  group("pid_4", "1", "1");  // frozen already
  const UniqueFd directory(::open(uidGroup.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(directory.valid());

  // The file written in place, as the kernel's changes: a reader that has
  // it open sees the new text.
  std::thread kernel([&] {
    std::this_thread::sleep_for(milliseconds(200));
    std::ofstream(uidGroup + "/pid_1/cgroup.events", std::ios::in | std::ios::out) << "populated 1\nfrozen 1\n";
  });
  auto start = Clock::now();
  CopyState state = copyState(directory.get(), {"pid_1", "pid_3", "pid_4"}, start + kSettleWait);
  auto took = Clock::now() - start;
  kernel.join();
  EXPECT_EQ(state.processes, 3u);
  EXPECT_EQ(state.frozen, 2u);
  EXPECT_GE(took, milliseconds(200));
  EXPECT_LT(took, milliseconds(600));

  // One that stays unfrozen is counted so once the time is up, and only the
  // time given is waited, however many there are.
  start = Clock::now();
  state = copyState(directory.get(), {"pid_1", "pid_2", "pid_2", "pid_4"}, start + milliseconds(300));
  took = Clock::now() - start;
  EXPECT_EQ(state.frozen, 2u);
  EXPECT_GE(took, milliseconds(300));
  EXPECT_LT(took, milliseconds(500));

  // Nothing told to freeze: no wait at all.
  start = Clock::now();
  state = copyState(directory.get(), {"pid_3", "pid_4"}, start + kSettleWait);
  EXPECT_EQ(state.frozen, 1u);
  EXPECT_LT(Clock::now() - start, milliseconds(100));
  fs::remove_all(uidGroup);
}

}  // namespace
}  // namespace slx::page
