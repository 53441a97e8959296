/*
 * Builds a fake uid group under /tmp, with one folder per process group, and checks isFrozen on
 * each group before copyState counts them all. Both calls get an open descriptor of the uid
 * group's directory and bare group names, so the folder needs no fixed path.
 */
#include "page/group_state.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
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
    // Only a whole line "frozen 1" counts: the last line may lack its newline, but "frozen 10" and
    // a line with a leading space don't match.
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
  // The target says frozen, so following the link would give true.
  fs::create_symlink(uidGroup + "/pid_1/cgroup.events", uidGroup + "/pid_7/cgroup.events");
  groups.emplace_back("pid_7");

  const UniqueFd directory(::open(uidGroup.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(directory.valid());
  for (const auto& c : cases) EXPECT_EQ(isFrozen(directory.get(), c.group), c.frozen) << c.group;
  EXPECT_FALSE(isFrozen(directory.get(), "pid_7"));
  // Gone since it was listed.
  EXPECT_FALSE(isFrozen(directory.get(), "pid_8"));

  // The six cases and pid_7 make 7 processes; only pid_1 and pid_3 are frozen.
  const CopyState state = copyState(directory.get(), groups);
  EXPECT_EQ(state.processes, 7u);
  EXPECT_EQ(state.frozen, 2u);
  fs::remove_all(uidGroup);
}

}  // namespace
}  // namespace slx::page
