#include "freezing/cgroup_freeze.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <limits>
#include <string>
#include <utility>

#include "platform/error_line.h"
#include "platform/file.h"
#include "platform/interrupt.h"
#include "platform/output.h"
#include "platform/quote.h"
#include "platform/unique_fd.h"

namespace slx {
namespace {

constexpr std::string_view kUidPrefix = "uid_";
constexpr std::string_view kGroupPrefix = "pid_";
constexpr std::string_view kControlFile = "cgroup.freeze";

// How long a binder freeze waits for the process's calls under way to end,
// and how often a process busy in one is tried before it is left running:
// the run is held up by at most the tries times the wait.
constexpr std::chrono::milliseconds kBinderTimeout{100};
constexpr int kBinderTries = 3;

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

// A process group of the uid group at hand: the listed directory, the
// group's name in it, and the path that names it in the output.
struct ProcessGroup {
  int uidDirectory;
  std::string_view name;
  std::string path;
};

// Writes the state into the group's control file; one group's failure is
// printed here and leaves the others going. Whether the state was written.
bool writeState(const ProcessGroup& group, FreezeState state) {
  // Relative to the listed directory; a link in place of the control file
  // is not followed.
  UniqueFd control(::openat(group.uidDirectory, join(group.name, kControlFile).c_str(),
                            O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
  const int err = errno;
  const std::string controlPath = join(group.path, kControlFile);
  if (!control.valid()) {
    printLine(errorLine("open", controlPath, err));
    return false;
  }
  if (Result<void> written = writeAll(control.get(), state == FreezeState::Frozen ? "1" : "0", controlPath); !written) {
    printLine(written.error().what);
    return false;
  }
  return true;
}

// Whether the group's control file says it is frozen now. One that can't
// be read says nothing; its write then reports what is wrong with it.
bool readsFrozen(const ProcessGroup& group) {
  const UniqueFd control(::openat(group.uidDirectory, join(group.name, kControlFile).c_str(),
                                  O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!control.valid()) return false;
  char bytes[4];
  const ssize_t n = retryOnInterrupt([&] { return ::read(control.get(), bytes, sizeof bytes); });
  const std::string_view text(bytes, n > 0 ? static_cast<size_t>(n) : 0);
  return text == "1" || text == "1\n";
}

// A binder error other than the one that means "no binder here".
void printBinderError(const ProcessGroup& group, int err) {
  if (err != EINVAL) printLine(errorLine("binder", group.path, err));
}

// EINVAL: nothing frozen in binder there.
void thawInBinder(const ProcessGroup& group, const BinderDevice& binder, pid_t pid) {
  if (const Result<void> thawed = binder.thaw(pid); !thawed) printBinderError(group, thawed.error().kind.errnum());
}

// Binder first, then the cgroup, as Android's own freezer does: a process
// frozen by its cgroup alone still gets binder calls, and a synchronous
// caller then waits, without a time limit, for its thaw. Frozen in binder,
// it answers every call at once with a frozen reply.
void freezeWithBinder(const ProcessGroup& group, const BinderDevice& binder, pid_t pid) {
  // Whoever froze the group owns its binder state: a second binder freeze
  // that met a pending call would fail and clear theirs.
  if (readsFrozen(group)) {
    (void)writeState(group, FreezeState::Frozen);
    return;
  }
  for (int tries = 0; tries < kBinderTries; ++tries) {
    const Result<void> frozen = binder.freeze(pid, kBinderTimeout);
    if (!frozen) {
      // In a call, or called: the kernel left it running.
      if (frozen.error().kind.errnum() == EAGAIN) continue;
      // EINVAL: no binder in that process (or it has ended).
      printBinderError(group, frozen.error().kind.errnum());
      (void)writeState(group, FreezeState::Frozen);
      return;
    }
    if (!writeState(group, FreezeState::Frozen)) {
      // Running but frozen in binder, every call to it would fail.
      thawInBinder(group, binder, pid);
      return;
    }
    const Result<BinderFrozenInfo> info = binder.frozenInfo(pid);
    if (!info) {
      printBinderError(group, info.error().kind.errnum());
      return;
    }
    if ((info->syncReceived & kBinderSyncPending) == 0) return;
    // A call reached it between the two freezes and would wait for the thaw.
    (void)writeState(group, FreezeState::Thawed);
    thawInBinder(group, binder, pid);
  }
  printLine("not freezing " + group.path + ": busy in a binder call");
}

// The reverse order: binder first, then the cgroup.
void thawWithBinder(const ProcessGroup& group, const BinderDevice& binder, pid_t pid) {
  thawInBinder(group, binder, pid);
  (void)writeState(group, FreezeState::Thawed);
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

std::string ownCgroupPath(std::string_view cgroupFile) {
  const Result<std::string> text = readWholeFile(cgroupFile);
  if (!text) return {};
  constexpr std::string_view kUnified = "0::";
  std::string_view rest = *text;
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
  const std::string group = join(uidGroupPath("", uid), groupName) + "/";
  return (std::string(ownCgroup) + "/").find(group) != std::string::npos;
}

std::optional<pid_t> groupPid(std::string_view groupName) {
  if (!groupName.starts_with(kGroupPrefix)) return std::nullopt;
  const std::optional<uint64_t> value = plainDecimal(groupName.substr(kGroupPrefix.size()));
  if (!value || *value == 0 || *value > static_cast<uint64_t>(std::numeric_limits<pid_t>::max())) return std::nullopt;
  return static_cast<pid_t>(*value);
}

const BinderDevice* RunBinder::device() {
  if (!looked_) {
    looked_ = true;
    device_ = BinderDevice::open();
  }
  return device_ ? &*device_ : nullptr;
}

Result<void> changeFreezeStatus(const UidGroups& uidGroups, RunBinder& binder, std::string_view uid, FreezeState state,
                                std::string_view ownCgroup) {
  if (!isUid(uid)) return Error("invalid uid " + quote(uid), FreezeReason::InvalidUid);
  // A system uid frozen earlier can still be thawed.
  if (state == FreezeState::Frozen && isSystemUid(uid))
    return Error("refusing to freeze system uid " + std::string(uid), FreezeReason::SystemUid);
  Result<UidGroup> uidGroup = uidGroups.open(uid);
  if (!uidGroup) return uidGroup.error();
  const Result<std::vector<std::string>> groups = listProcessGroups(*uidGroup);
  if (!groups) return groups.error();

  const int uidDirectory = ::dirfd(uidGroup->directory.get());
  for (const std::string& name : *groups) {
    const ProcessGroup group{uidDirectory, name, join(uidGroup->path, name)};
    printLine("Now processing:" + group.path);
    if (state == FreezeState::Frozen && holdsOwnCgroup(ownCgroup, uid, name)) {
      printLine("refusing to freeze own process group " + group.path);
      continue;
    }
    const BinderDevice* device = binder.device();
    const std::optional<pid_t> pid = device != nullptr ? groupPid(name) : std::nullopt;
    if (device == nullptr || !pid) {
      (void)writeState(group, state);
    } else if (state == FreezeState::Frozen) {
      freezeWithBinder(group, *device, *pid);
    } else {
      thawWithBinder(group, *device, *pid);
    }
  }
  return {};
}

}  // namespace slx
