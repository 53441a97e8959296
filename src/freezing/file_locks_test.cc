#include "freezing/file_locks.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace slx {
namespace {

// Lines as the kernel writes them (fs/locks.c): the lock's number, a "->"
// indented by the depth for each request waiting, the kind, the mode, the
// type, the pid, the device and inode, the range.
TEST(ParseLockWaits, HolderAndWaitersFromTheKernelsLines) {
  const std::string longLine = "3: POSIX  ADVISORY  WRITE 77 fd:00:1 0 EOF" + std::string(100000, ' ') + "x";
  const struct {
    const char* name;
    std::string text;
    std::vector<LockWait> waits;
  } cases[] = {
      {"posix waiter", "1: POSIX  ADVISORY  WRITE 4242 fd:00:1234 0 EOF\n1: -> POSIX  ADVISORY  WRITE 99 fd:00:1234 0 EOF\n",
       {{4242, 99}}},
      {"flock waiters", "2: FLOCK  ADVISORY  WRITE 17 00:1a:9 0 EOF\n2: -> FLOCK  ADVISORY  WRITE 18 00:1a:9 0 EOF\n"
                        "2: -> FLOCK  ADVISORY  WRITE 19 00:1a:9 0 EOF\n",
       {{17, 18}, {17, 19}}},
      // A request waiting behind another waits for the lock's holder all the same.
      {"deeper waiter", "1: POSIX  ADVISORY  WRITE 5 08:01:7 0 100\n1: -> POSIX  ADVISORY  WRITE 6 08:01:7 0 100\n"
                        "1:  -> POSIX  ADVISORY  WRITE 7 08:01:7 50 EOF\n",
       {{5, 6}, {5, 7}}},
      {"no waiter", "1: POSIX  ADVISORY  READ  4242 fd:00:1234 0 EOF\n2: FLOCK  ADVISORY  WRITE 17 00:1a:9 0 EOF\n", {}},
      // An open file description's lock names no process, on either side.
      {"ofd holder", "4: OFDLCK ADVISORY  WRITE -1 fd:00:55 0 EOF\n4: -> POSIX  ADVISORY  WRITE 99 fd:00:55 0 EOF\n", {}},
      {"ofd waiter", "4: POSIX  ADVISORY  WRITE 8 fd:00:55 0 EOF\n4: -> OFDLCK ADVISORY  WRITE -1 fd:00:55 0 EOF\n", {}},
      // A lease's line has the same shape; a pid of another namespace shows 0.
      {"lease", "5: LEASE  ACTIVE    READ  300 fd:00:77 0 EOF\n5: -> LEASE  BREAKER   READ  301 fd:00:77 0 EOF\n",
       {{300, 301}}},
      {"pid zero", "6: POSIX  ADVISORY  WRITE 0 fd:00:1 0 EOF\n6: -> POSIX  ADVISORY  WRITE 9 fd:00:1 0 EOF\n", {}},
      {"no inode", "7: POSIX *NOINODE* WRITE 40 <none>:0 0 EOF\n7: -> POSIX *NOINODE* WRITE 41 <none>:0 0 EOF\n",
       {{40, 41}}},
      // Each lock's waiters are its own.
      {"two locks", "1: POSIX  ADVISORY  WRITE 1 fd:00:1 0 EOF\n1: -> POSIX  ADVISORY  WRITE 2 fd:00:1 0 EOF\n"
                    "2: POSIX  ADVISORY  WRITE 3 fd:00:2 0 EOF\n2: -> POSIX  ADVISORY  WRITE 4 fd:00:2 0 EOF",
       {{1, 2}, {3, 4}}},
      {"waiter first", "1: -> POSIX  ADVISORY  WRITE 2 fd:00:1 0 EOF\n", {}},
      // Below a line that can't be read, whose lock a waiter waits for isn't known.
      {"malformed holder", "1: POSIX  ADVISORY  WRITE 1 fd:00:1 0 EOF\n2: POSIX  ADVISORY  WRITE\n"
                           "2: -> POSIX  ADVISORY  WRITE 9 fd:00:2 0 EOF\n",
       {}},
      {"malformed pids", "1: POSIX  ADVISORY  WRITE 12x fd:00:1 0 EOF\n1: -> POSIX  ADVISORY  WRITE 9 fd:00:1 0 EOF\n"
                         "2: POSIX  ADVISORY  WRITE 3 fd:00:2 0 EOF\n2: -> POSIX  ADVISORY  WRITE 99999999999 fd:00:2 0 EOF\n"
                         "3: POSIX  ADVISORY  WRITE 007 fd:00:3 0 EOF\n3: -> POSIX  ADVISORY  WRITE 9 fd:00:3 0 EOF\n",
       {}},
      {"not a lock", "x: POSIX  ADVISORY  WRITE 1 fd:00:1 0 EOF\n1 POSIX  ADVISORY  WRITE 1 fd:00:1 0 EOF\n"
                     "1: SOMETHING ADVISORY WRITE 1 fd:00:1 0 EOF\n\n",
       {}},
      {"very long line", longLine + "\n3: -> POSIX  ADVISORY  WRITE 78 fd:00:1 0 EOF\n", {{77, 78}}},
      {"empty", "", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(parseLockWaits(c.text), c.waits) << c.name;
}

// The read stops at its bound: the lines before it are read, the one cut
// short there counts for nothing.
TEST(ReadLockWaits, ALineCutShortAtTheBoundIsNotRead) {
  char pattern[] = "/tmp/slx_locks_test.XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string file = std::string(pattern) + "/locks";
  const std::string first = "1: POSIX  ADVISORY  WRITE 5 fd:00:1 0 EOF\n1: -> POSIX  ADVISORY  WRITE 6 fd:00:1 0 EOF\n";
  std::ofstream(file) << first << "1: -> POSIX  ADVISORY  WRITE 789 fd:00:1 0 EOF\n";
  EXPECT_EQ(readLockWaits(file), (std::vector<LockWait>{{5, 6}, {5, 789}}));
  // Cut inside the pid.
  EXPECT_EQ(readLockWaits(file, first.size() + 31), (std::vector<LockWait>{{5, 6}}));
  EXPECT_EQ(readLockWaits(file, first.size()), (std::vector<LockWait>{{5, 6}}));
  EXPECT_EQ(readLockWaits(std::string(pattern) + "/missing"), std::vector<LockWait>{});
  std::filesystem::remove_all(pattern);
}

TEST(PidOf, PositiveDecimalWithoutLeadingZero) {
  EXPECT_EQ(pidOf("1"), 1);
  EXPECT_EQ(pidOf("2147483647"), 2147483647);
  EXPECT_EQ(pidOf("2147483648"), std::nullopt);
  EXPECT_EQ(pidOf("0"), std::nullopt);
  EXPECT_EQ(pidOf("-1"), std::nullopt);
  EXPECT_EQ(pidOf("07"), std::nullopt);
  EXPECT_EQ(pidOf(""), std::nullopt);
  EXPECT_EQ(pidOf("7 "), std::nullopt);
}

}  // namespace
}  // namespace slx
