#include "freezing/cgroup_freeze.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <utility>

#include "platform/error_line.h"
#include "platform/file.h"
#include "platform/output.h"
#include "platform/quote.h"
#include "platform/unique_fd.h"

namespace slx {
namespace {

constexpr std::string_view kUidPrefix = "uid_";
constexpr std::string_view kGroupPrefix = "pid_";
constexpr std::string_view kControlFile = "cgroup.freeze";

// Where a uid group may lie below the cgroup root, in the order looked at:
// the flat layout of Android 12 to 15, then the split one of Android 16,
// which keeps app uids under apps/ and system uids under system/.
constexpr std::string_view kUidGroupFolders[] = {"", "/apps", "/system"};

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

// `folder` and `name` joined by a slash.
std::string join(std::string_view folder, std::string_view name) {
  std::string path;
  path.reserve(folder.size() + 1 + name.size());
  path.append(folder).append("/").append(name);
  return path;
}

// The uids whose groups the folder holds, sorted, or nothing when it can't
// be listed. A folder that isn't there holds none.
std::optional<std::vector<std::string>> listUids(const std::string& folder) {
  const UniqueDirectory directory(::opendir(folder.c_str()));
  if (!directory) {
    if (errno == ENOENT) return std::vector<std::string>();
    return std::nullopt;
  }
  std::vector<std::string> uids;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(directory.get());
    if (entry == nullptr) {
      if (errno != 0) return std::nullopt;
      std::sort(uids.begin(), uids.end());
      return uids;
    }
    const std::string_view name = entry->d_name;
    if (name.starts_with(kUidPrefix)) uids.emplace_back(name.substr(kUidPrefix.size()));
  }
}

// The names of the uid group's process groups, listed whole into *groups
// before anything is written: the directories, not following a link, whose
// names begin with "pid_". Most file systems tell an entry's kind in the
// listing; only where one doesn't is it asked for.
Failure listProcessGroups(DIR* directory, std::string_view uidPath, std::vector<std::string>* groups) {
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(directory);
    if (entry == nullptr) {
      if (errno != 0) return errorLine("readdirent", uidPath, errno);
      return std::nullopt;
    }
    const std::string_view name = entry->d_name;
    if (!name.starts_with(kGroupPrefix)) continue;
    unsigned char kind = entry->d_type;
    if (kind == DT_UNKNOWN) {
      struct stat st {};
      if (::fstatat(::dirfd(directory), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        const int err = errno;
        if (err == ENOENT) continue;  // gone since the listing
        return errorLine("lstat", join(uidPath, name), err);
      }
      if (S_ISDIR(st.st_mode)) kind = DT_DIR;
    }
    if (kind == DT_DIR) groups->emplace_back(name);
  }
}

}  // namespace

UidGroups::UidGroups() {
  for (const std::string_view folder : kUidGroupFolders) {
    std::string path = std::string(kCgroupRoot).append(folder);
    // A folder that can't be listed is looked in for every uid, so that what
    // opening the group there gives is what is reported.
    std::optional<std::vector<std::string>> uids = listUids(path);
    folders_.push_back({std::move(path), std::move(uids)});
  }
}

Failure UidGroups::open(std::string_view uid, UniqueDirectory* directory, std::string* path) const {
  for (const Folder& folder : folders_) {
    if (folder.uids && !std::binary_search(folder.uids->begin(), folder.uids->end(), uid)) continue;
    path->assign(folder.path).append("/").append(kUidPrefix).append(uid);
    directory->reset(::opendir(path->c_str()));
    if (*directory) return std::nullopt;
    if (errno != ENOENT) return errorLine("open", *path, errno);
  }
  path->assign(kCgroupRoot).append("/").append(kUidPrefix).append(uid);
  return errorLine("open", *path, ENOENT);
}

std::string ownCgroupPath(std::string_view cgroupFile) {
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
  std::string group = "/";
  group.append(kUidPrefix).append(uid).append("/").append(groupName).append("/");
  return (std::string(ownCgroup) + "/").find(group) != std::string::npos;
}

Failure changeFreezeStatus(const UidGroups& uidGroups, std::string_view uid, FreezeState state,
                           std::string_view ownCgroup) {
  if (!isUid(uid)) return "invalid uid " + quote(uid);
  // A system uid frozen earlier can still be thawed.
  if (state == FreezeState::Frozen && isSystemUid(uid)) return "refusing to freeze system uid " + std::string(uid);
  UniqueDirectory directory;
  std::string uidPath;
  if (Failure failure = uidGroups.open(uid, &directory, &uidPath)) return failure;
  std::vector<std::string> groups;
  if (Failure failure = listProcessGroups(directory.get(), uidPath, &groups)) return failure;

  const std::string_view bytes = state == FreezeState::Frozen ? "1" : "0";
  for (const std::string& name : groups) {
    const std::string groupPath = join(uidPath, name);
    printLine("Now processing:" + groupPath);
    if (state == FreezeState::Frozen && holdsOwnCgroup(ownCgroup, uid, name)) {
      printLine("refusing to freeze own process group " + groupPath);
      continue;
    }
    // Relative to the listed directory; a link in place of the control file
    // is not followed.
    UniqueFd control(::openat(::dirfd(directory.get()), join(name, kControlFile).c_str(),
                              O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
    const int err = errno;
    // One group's failure leaves the others going.
    const std::string controlPath = join(groupPath, kControlFile);
    if (!control.valid()) printLine(errorLine("open", controlPath, err));
    else if (Failure failure = writeAll(control.get(), bytes, controlPath)) printLine(*failure);
  }
  return std::nullopt;
}

}  // namespace slx
