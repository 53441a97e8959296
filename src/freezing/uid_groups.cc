#include "freezing/uid_groups.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>

#include "platform/error_line.h"

namespace slx {
namespace {

constexpr std::string_view kUidPrefix = "uid_";
constexpr std::string_view kGroupPrefix = "pid_";

// Where a uid group may lie below the cgroup root, in the order looked at:
// the flat layout of Android 12 to 15, then the split one of Android 16,
// which keeps app uids under apps/ and system uids under system/.
constexpr std::string_view kUidGroupFolders[] = {"", "/apps", "/system"};

// `folder` and `name` joined by a slash.
std::string join(std::string_view folder, std::string_view name) {
  std::string path;
  path.reserve(folder.size() + 1 + name.size());
  path.append(folder).append("/").append(name);
  return path;
}

// `folder` + "/uid_" + `uid`: where the uid's group lies in that folder.
std::string uidGroupPath(std::string_view folder, std::string_view uid) {
  std::string path;
  path.reserve(folder.size() + 1 + kUidPrefix.size() + uid.size());
  path.append(folder).append("/").append(kUidPrefix).append(uid);
  return path;
}

// The value of a uid as the kernel names its group ("%d": no sign, no leading
// zero), or nothing for any other text or one beyond a kernel uid's range.
std::optional<uint64_t> plainDecimal(std::string_view text) {
  if (!isUid(text) || (text.size() > 1 && text.front() == '0') || text.size() > 10) return std::nullopt;
  uint64_t value = 0;
  for (const char c : text) value = value * 10 + static_cast<uint64_t>(c - '0');
  return value;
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

}  // namespace

bool isUid(std::string_view uid) {
  return !uid.empty() && std::all_of(uid.begin(), uid.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isSystemUid(std::string_view digits) {
  // The remainder digit by digit, so that no length of text overflows.
  uint64_t appId = 0;
  for (const char c : digits) appId = (appId * 10 + static_cast<uint64_t>(c - '0')) % kPerUserUidRange;
  return appId < kFirstApplicationUid;
}

UidGroups::UidGroups() {
  for (const std::string_view folder : kUidGroupFolders) {
    std::string path = std::string(kCgroupRoot).append(folder);
    // A folder that can't be listed is looked in for every uid, so that what
    // opening the group there gives is what is reported.
    std::optional<std::vector<std::string>> uids = listUids(path);
    if (uids) {
      for (const std::string& uid : *uids) {
        const std::optional<uint64_t> value = plainDecimal(uid);
        if (!value || *value < kPerUserUidRange) continue;
        copies_.push_back({static_cast<uint32_t>(*value % kPerUserUidRange), {*value / kPerUserUidRange, uid}});
      }
    }
    folders_.push_back({std::move(path), std::move(uids)});
  }
  // A uid listed in more than one folder is one copy; open() finds its group.
  const auto byAppThenUser = [](const ListedCopy& a, const ListedCopy& b) {
    return a.appId != b.appId ? a.appId < b.appId : a.copy.user < b.copy.user;
  };
  const auto sameUid = [](const ListedCopy& a, const ListedCopy& b) {
    return a.appId == b.appId && a.copy.user == b.copy.user;
  };
  std::sort(copies_.begin(), copies_.end(), byAppThenUser);
  copies_.erase(std::unique(copies_.begin(), copies_.end(), sameUid), copies_.end());
}

Result<UidGroup> UidGroups::open(std::string_view uid) const {
  for (const Folder& folder : folders_) {
    if (folder.uids && !std::binary_search(folder.uids->begin(), folder.uids->end(), uid)) continue;
    UidGroup group{UniqueDirectory(), uidGroupPath(folder.path, uid)};
    group.directory.reset(::opendir(group.path.c_str()));
    if (group.directory) return group;
    if (errno != ENOENT) return fileError("open", group.path, errno);
  }
  return fileError("open", uidGroupPath(kCgroupRoot, uid), ENOENT);
}

std::vector<UidGroups::Copy> UidGroups::otherUsers(std::string_view appId) const {
  std::vector<Copy> copies;
  const std::optional<uint64_t> value = plainDecimal(appId);
  if (!value || *value >= kPerUserUidRange) return copies;
  const auto first = std::lower_bound(copies_.begin(), copies_.end(), *value,
                                      [](const ListedCopy& listed, uint64_t id) { return listed.appId < id; });
  for (auto it = first; it != copies_.end() && it->appId == *value; ++it) copies.push_back(it->copy);
  return copies;
}

Result<std::vector<std::string>> listProcessGroups(const UidGroup& group) {
  // Most file systems tell an entry's kind in the listing; only where one
  // doesn't is it asked for.
  DIR* directory = group.directory.get();
  std::vector<std::string> groups;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(directory);
    if (entry == nullptr) {
      if (errno != 0) return fileError("readdirent", group.path, errno);
      return groups;
    }
    const std::string_view name = entry->d_name;
    if (!name.starts_with(kGroupPrefix)) continue;
    unsigned char kind = entry->d_type;
    if (kind == DT_UNKNOWN) {
      struct stat st {};
      if (::fstatat(::dirfd(directory), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        const int err = errno;
        if (err == ENOENT) continue;  // gone since the listing
        return fileError("lstat", join(group.path, name), err);
      }
      if (S_ISDIR(st.st_mode)) kind = DT_DIR;
    }
    if (kind == DT_DIR) groups.emplace_back(name);
  }
}

}  // namespace slx
