#include "freezing/cgroup_freeze.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/error_line.h"
#include "platform/failure.h"
#include "platform/file.h"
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

struct DirectoryCloser {
  void operator()(DIR* directory) const { (void)::closedir(directory); }
};
using UniqueDirectory = std::unique_ptr<DIR, DirectoryCloser>;

// Whether the entry is a directory, without following a link. Most file
// systems tell the kind in the listing; only where one doesn't is it asked
// for. Returns false with errno set when that can't be told.
bool isDirectory(DIR* directory, const dirent& entry, bool* result) {
  if (entry.d_type != DT_UNKNOWN) {
    *result = entry.d_type == DT_DIR;
    return true;
  }
  struct stat st {};
  if (::fstatat(::dirfd(directory), entry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  *result = S_ISDIR(st.st_mode);
  return true;
}

// The names of the uid group's process groups, listed whole before anything
// is written, or the error line of a failed listing.
Failure listProcessGroups(DIR* directory, const std::string& uidPath, std::vector<std::string>* groups) {
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(directory);
    if (entry == nullptr) {
      if (errno != 0) return errorLine("readdirent", uidPath, errno);
      return std::nullopt;
    }
    const std::string_view name = entry->d_name;
    if (!name.starts_with(kGroupPrefix)) continue;
    bool directoryEntry = false;
    if (!isDirectory(directory, *entry, &directoryEntry)) {
      if (errno == ENOENT) continue;  // gone since the listing
      return errorLine("lstat", uidPath + "/" + std::string(name), errno);
    }
    if (directoryEntry) groups->emplace_back(name);
  }
}

// Where a uid group may lie below the cgroup root, in the order looked at:
// the flat layout of Android 12 to 15, then the split one of Android 16,
// which keeps app uids under apps/ and system uids under system/.
constexpr std::string_view kUidGroupParents[] = {"", "/apps", "/system"};

constexpr size_t longestParent() {
  size_t longest = 0;
  for (const std::string_view parent : kUidGroupParents) longest = std::max(longest, parent.size());
  return longest;
}

// Opens the uid group where either layout keeps it. Only a group missing
// from one place sends the search on to the next; any other failure is that
// group's and ends the search. A group found nowhere is reported under the
// flat path, as an app without a running process always was.
Failure openUidGroup(std::string_view uid, UniqueDirectory* directory, std::string* uidPath) {
  constexpr std::string_view kName = "/uid_";
  // One path rewritten for each place: most apps have no running process,
  // and each place looked at in vain costs only its failed open.
  uidPath->reserve(kCgroupRoot.size() + longestParent() + kName.size() + uid.size());
  for (const std::string_view parent : kUidGroupParents) {
    uidPath->assign(kCgroupRoot).append(parent).append(kName).append(uid);
    directory->reset(::opendir(uidPath->c_str()));
    if (*directory) return std::nullopt;
    if (errno != ENOENT) return errorLine("open", *uidPath, errno);
  }
  uidPath->assign(kCgroupRoot).append(kName).append(uid);
  return errorLine("open", *uidPath, ENOENT);
}

}  // namespace

std::string ownCgroupPath(const std::string& cgroupFile) {
  std::string text;
  if (readWholeFile(cgroupFile, &text)) return {};
  constexpr std::string_view kUnified = "0::";
  std::string_view rest = text;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    if (line.starts_with(kUnified)) return std::string(line.substr(kUnified.size()));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return {};
}

bool holdsOwnCgroup(std::string_view ownCgroup, std::string_view uid, std::string_view groupName) {
  if (ownCgroup.empty()) return false;
  // Both end in a slash, so that pid_1 doesn't match pid_12; the group's
  // leading slash keeps uid_1 from matching xuid_1.
  const std::string group = "/uid_" + std::string(uid) + "/" + std::string(groupName) + "/";
  return (std::string(ownCgroup) + "/").find(group) != std::string::npos;
}

void changeFreezeStatus(std::string_view uid, FreezeState state, std::string_view ownCgroup) {
  if (!isUid(uid)) {
    printLine("invalid uid " + quote(uid));
    return;
  }
  // A system uid frozen earlier can still be thawed.
  if (state == FreezeState::Frozen && isSystemUid(uid)) {
    printLine("refusing to freeze system uid " + std::string(uid));
    return;
  }
  UniqueDirectory directory;
  std::string uidPath;
  if (const auto failure = openUidGroup(uid, &directory, &uidPath)) {
    printLine(*failure);
    return;
  }

  std::vector<std::string> groups;
  if (const auto failure = listProcessGroups(directory.get(), uidPath, &groups)) {
    printLine(*failure);
    return;
  }
  const std::string_view bytes = state == FreezeState::Frozen ? "1" : "0";
  for (const std::string& name : groups) {
    const std::string groupPath = uidPath + "/" + name;
    const std::string controlPath = groupPath + "/cgroup.freeze";
    printLine("Now processing:" + groupPath);
    if (state == FreezeState::Frozen && holdsOwnCgroup(ownCgroup, uid, name)) {
      printLine("refusing to freeze own process group " + groupPath);
      continue;
    }
    // Relative to the listed directory; a link in place of the control file
    // is not followed.
    const std::string relative = name + "/cgroup.freeze";
    UniqueFd control(::openat(::dirfd(directory.get()), relative.c_str(),
                              O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!control.valid()) {
      printLine(errorLine("open", controlPath, errno));
      continue;
    }
    if (!writeAll(control.get(), bytes)) printLine(errorLine("write", controlPath, errno));
  }
}

}  // namespace slx
