#include "freezing/cgroup_freeze.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/error_line.h"
#include "platform/output.h"
#include "platform/quote.h"
#include "platform/unique_fd.h"

namespace slx {
namespace {

constexpr std::string_view kGroupPrefix = "pid_";

// A uid comes from a file this tool doesn't own; only digits may become part
// of a path that is written as root.
bool isUid(std::string_view uid) {
  return !uid.empty() && std::all_of(uid.begin(), uid.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The first application uid; below it live the system server (1000), the
// phone (1001), the shell (2000) and the like, and freezing one of those
// hangs the device. The value counts, not the text: "0001000" is 1000.
constexpr uint64_t kFirstApplicationUid = 10000;

bool isSystemUid(std::string_view digits) {
  uint64_t value = 0;
  for (const char c : digits) {
    value = value * 10 + static_cast<uint64_t>(c - '0');
    if (value >= kFirstApplicationUid) return false;
  }
  return true;
}

// The kernel's directory record, as getdents64 fills it; read field by field
// from the byte buffer.
struct KernelDirent {
  uint64_t ino;
  int64_t off;
  uint16_t reclen;
  uint8_t type;
  char name[1];
};

// Whether the entry `name` (in the directory `dirfd`) is a directory, without
// following a link. Returns false with errno set when that can't be told.
bool isDirectory(int dirfd, const char* name, uint8_t type, bool* directory) {
  if (type != DT_UNKNOWN) {
    *directory = type == DT_DIR;
    return true;
  }
  // The file system doesn't tell the kind: ask.
  struct stat st {};
  if (::fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  *directory = S_ISDIR(st.st_mode);
  return true;
}

// Lists the process groups of the uid group whole, before anything is
// written. On failure prints the error line and returns false. The records
// are read straight from the kernel: a directory stream would cost two more
// system calls per uid group, to check a descriptor already known to be a
// directory.
bool listProcessGroups(int dirfd, const std::string& uidpath, std::vector<std::string>* groups) {
  alignas(KernelDirent) char buffer[16384];
  for (;;) {
    const long n = ::syscall(SYS_getdents64, dirfd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      printLine(errorLine("readdirent", uidpath, errno));
      return false;
    }
    if (n == 0) return true;
    for (long at = 0; at < n;) {
      const char* record = buffer + at;
      uint16_t reclen;
      std::memcpy(&reclen, record + offsetof(KernelDirent, reclen), sizeof reclen);
      const auto type = static_cast<uint8_t>(record[offsetof(KernelDirent, type)]);
      const char* entryName = record + offsetof(KernelDirent, name);
      at += reclen;
      const std::string_view name(entryName);
      if (!name.starts_with(kGroupPrefix)) continue;
      bool directory = false;
      if (!isDirectory(dirfd, entryName, type, &directory)) {
        if (errno == ENOENT) continue;  // gone since the listing
        printLine(errorLine("lstat", uidpath + "/" + std::string(name), errno));
        return false;
      }
      if (directory) groups->emplace_back(name);
    }
  }
}

}  // namespace

void changeFreezeStatus(std::string_view uid, std::string_view status) {
  if (!isUid(uid)) {
    printLine("invalid uid " + quote(uid));
    return;
  }
  // A system uid frozen earlier can still be thawed.
  if (status == "1" && isSystemUid(uid)) {
    printLine("refusing to freeze system uid " + std::string(uid));
    return;
  }
  const std::string uidpath = std::string(kCgroupRoot) + "/uid_" + std::string(uid);
  UniqueFd fd(::open(uidpath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) {
    printLine(errorLine("open", uidpath, errno));
    return;
  }
  std::vector<std::string> groups;
  if (!listProcessGroups(fd.get(), uidpath, &groups)) return;

  for (const std::string& name : groups) {
    const std::string pid = uidpath + "/" + name;
    const std::string testFile = pid + "/cgroup.freeze";
    printLine("Now processing:" + pid);
    const std::string relative = name + "/cgroup.freeze";
    UniqueFd control(::openat(fd.get(), relative.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                              0666));
    if (!control.valid()) {
      printLine(errorLine("open", testFile, errno));
      continue;
    }
    if (!writeAll(control.get(), status)) printLine(errorLine("write", testFile, errno));
  }
}

}  // namespace slx
