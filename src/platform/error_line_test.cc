#include "platform/error_line.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace slx {
namespace {

TEST(ErrorLine, OperationPathAndLowerCaseDescription) {
  const struct {
    std::string_view op;
    std::string_view path;
    int err;
    std::string_view line;
  } cases[] = {
      {"open", "/x", ENOENT, "open /x: no such file or directory"},
      {"open", "/data/system/packages.list", EACCES, "open /data/system/packages.list: permission denied"},
      {"read", "/data/system/packages.list", EISDIR, "read /data/system/packages.list: is a directory"},
      {"open", "/sys/fs/cgroup/uid_1/pid_2/cgroup.freeze", ELOOP,
       "open /sys/fs/cgroup/uid_1/pid_2/cgroup.freeze: too many levels of symbolic links"},
      {"write", "/c.json", ENOSPC, "write /c.json: no space left on device"},
      {"open", "/c.json", EROFS, "open /c.json: read-only file system"},
      // The path as it was given, blanks and all.
      {"lstat", "a dir/ x", ENOTDIR, "lstat a dir/ x: not a directory"},
  };
  for (const auto& c : cases) EXPECT_EQ(errorLine(c.op, c.path, c.err), c.line);
}

TEST(DescribeError, OnlyTheFirstLetterIsLowered) {
  EXPECT_EQ(describeError(EPERM), "operation not permitted");
  EXPECT_EQ(describeError(EIO), "input/output error");
  // Letters after the first keep their case.
  EXPECT_EQ(describeError(EREMOTEIO), "remote I/O error");
}

}  // namespace
}  // namespace slx
