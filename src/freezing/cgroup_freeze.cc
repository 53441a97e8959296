#include "freezing/cgroup_freeze.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "platform/error_line.h"
#include "platform/output.h"
#include "platform/quote.h"
#include "platform/unique_fd.h"

namespace slx {
namespace {

struct DirCloser {
  void operator()(DIR* dir) const { (void)::closedir(dir); }
};
using UniqueDir = std::unique_ptr<DIR, DirCloser>;

constexpr std::string_view kGroupPrefix = "pid_";

// A uid comes from a file this tool doesn't own; only digits may become part
// of a path that is written as root.
bool isUid(std::string_view uid) {
  return !uid.empty() && std::all_of(uid.begin(), uid.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Lists the process groups of the uid group whole, before anything is
// written. On failure prints the error line and returns false.
bool listProcessGroups(DIR* dir, const std::string& uidpath, std::vector<std::string>* groups) {
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      if (errno == 0) return true;
      printLine(errorLine("readdirent", uidpath, errno));
      return false;
    }
    const std::string_view name = entry->d_name;
    if (!name.starts_with(kGroupPrefix)) continue;
    bool directory = entry->d_type == DT_DIR;
    if (entry->d_type == DT_UNKNOWN) {
      // The file system doesn't tell the kind: ask, without following a link.
      struct stat st {};
      if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) continue;  // gone since the listing
        printLine(errorLine("lstat", uidpath + "/" + std::string(name), errno));
        return false;
      }
      directory = S_ISDIR(st.st_mode);
    }
    if (directory) groups->emplace_back(name);
  }
}

}  // namespace

void changeFreezeStatus(std::string_view uid, std::string_view status) {
  if (!isUid(uid)) {
    printLine("invalid uid " + quote(uid));
    return;
  }
  const std::string uidpath = std::string(kCgroupRoot) + "/uid_" + std::string(uid);
  UniqueFd fd(::open(uidpath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) {
    printLine(errorLine("open", uidpath, errno));
    return;
  }
  UniqueDir dir(::fdopendir(fd.get()));
  if (!dir) {
    printLine(errorLine("open", uidpath, errno));
    return;
  }
  fd.release();  // the DIR owns it now

  std::vector<std::string> groups;
  if (!listProcessGroups(dir.get(), uidpath, &groups)) return;

  for (const std::string& name : groups) {
    const std::string pid = uidpath + "/" + name;
    const std::string testFile = pid + "/cgroup.freeze";
    printLine("Now processing:" + pid);
    const std::string relative = name + "/cgroup.freeze";
    UniqueFd control(::openat(::dirfd(dir.get()), relative.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                              0666));
    if (!control.valid()) {
      printLine(errorLine("open", testFile, errno));
      continue;
    }
    if (!writeAll(control.get(), status)) printLine(errorLine("write", testFile, errno));
  }
}

}  // namespace slx
