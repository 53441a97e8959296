#include "freezing/cgroup_freeze.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace slx {
namespace {

TEST(HoldsOwnCgroup, TheGroupItselfAnythingBelowItOrTheSameUnderAnotherRoot) {
  const struct {
    std::string_view own;
    std::string_view uid;
    std::string_view group;
    bool holds;
  } cases[] = {
      {"/uid_10123/pid_4242", "10123", "pid_4242", true},
      {"/uid_10123/pid_4242/threads", "10123", "pid_4242", true},
      // The hierarchy's root seen elsewhere (a cgroup mounted deeper).
      {"/apps/uid_10123/pid_4242", "10123", "pid_4242", true},
      {"/apps/uid_10123/pid_4242/sub", "10123", "pid_4242", true},
      // Only whole names count.
      {"/uid_10123/pid_42420", "10123", "pid_4242", false},
      {"/uid_10123/pid_424", "10123", "pid_4242", false},
      {"/uid_101234/pid_4242", "10123", "pid_4242", false},
      {"/xuid_10123/pid_4242", "10123", "pid_4242", false},
      // Another group of the same app, the app's uid group itself, elsewhere.
      {"/uid_10123/pid_1", "10123", "pid_4242", false},
      {"/uid_10123", "10123", "pid_4242", false},
      {"/", "10123", "pid_4242", false},
      {"", "10123", "pid_4242", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(holdsOwnCgroup(c.own, c.uid, c.group), c.holds) << c.own << " against uid " << c.uid << " " << c.group;
}

TEST(OwnCgroupPath, TheUnifiedLineOrNothing) {
  char pattern[] = "/tmp/slx_cgroup_test.XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  const auto with = [&](const std::string& text) {
    const std::string file = dir + "/cgroup";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    return ownCgroupPath(file);
  };
  // A hybrid layout: the v1 controllers first, the unified line last.
  EXPECT_EQ(with("4:memory:/apps\n1:cpu:/\n0::/uid_10123/pid_4242\n"), "/uid_10123/pid_4242");
  EXPECT_EQ(with("0::/uid_10123/pid_4242"), "/uid_10123/pid_4242");
  EXPECT_EQ(with("4:memory:/uid_10123/pid_4242\n"), "");
  EXPECT_EQ(with(""), "");
  EXPECT_EQ(ownCgroupPath(dir + "/missing"), "");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace slx
