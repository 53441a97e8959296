#include "freezing/cgroup_freeze.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "freezing/file_locks.h"
#include "platform/error_line.h"
#include "platform/file.h"
#include "platform/interrupt.h"
#include "platform/output.h"
#include "platform/quote.h"

namespace slx {
namespace {

constexpr std::string_view kControlFile = "cgroup.freeze";
constexpr std::string_view kMembersFile = "cgroup.procs";

// How often a busy group is tried again once the scan is done, and the pause
// before each try: a call under way mostly ends within it. The pauses are
// the run's, not each group's: however many groups are busy, a run waits at
// most the rounds times the pause.
constexpr int kBusyRounds = 2;
constexpr long kBusyPauseNs = 100'000'000;

// The most of a group's cgroup.procs that is read: thousands of pids.
constexpr size_t kMembersBytes = 64 * 1024;

// `folder` and `name` joined by a slash.
std::string join(std::string_view folder, std::string_view name) {
  std::string path;
  path.reserve(folder.size() + 1 + name.size());
  path.append(folder).append("/").append(name);
  return path;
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

// The processes in the group now: the pids its cgroup.procs lists, one a
// line. None when it can't be read; a line that is no pid counts for
// nothing, and so does one cut short by the bound.
std::vector<pid_t> readMembers(const ProcessGroup& group) {
  // Never waits: a FIFO in its place reads as empty.
  const UniqueFd procs(::openat(group.uidDirectory, join(group.name, kMembersFile).c_str(),
                                O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!procs.valid()) return {};
  const Result<std::string> text = readUpTo(procs.get(), {}, kMembersBytes);
  if (!text) return {};
  // A line cut short by the bound is dropped; the last line of a list read
  // whole needs no newline.
  std::string_view rest = *text;
  if (rest.size() == kMembersBytes) rest = rest.substr(0, rest.rfind('\n') + 1);
  std::vector<pid_t> pids;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    if (const std::optional<pid_t> pid = pidOf(rest.substr(0, end))) pids.push_back(*pid);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  }
  return pids;
}

void printBinderFailure(const ProcessGroup& group, const Error& failure) {
  printLine("binder " + group.path + ": " + failure.what);
}

// Thaws the pids in binder; a pid without binder has nothing to thaw.
void thawInBinder(const ProcessGroup& group, const BinderDevice& binder, const std::vector<pid_t>& pids) {
  for (const pid_t pid : pids)
    if (const Result<BinderOutcome> thawed = binder.thaw(pid); !thawed) printBinderFailure(group, thawed.error());
}

// Binder first, then the cgroup: a process thawed in its cgroup but still
// frozen in binder would refuse every call. When the cgroup stays frozen
// (its control file can't be written), the pids are frozen in binder again:
// their callers are then refused instead of held. Whether "0" was written.
bool thawGroup(const ProcessGroup& group, const BinderDevice* binder, const std::vector<pid_t>& pids) {
  if (binder != nullptr) thawInBinder(group, *binder, pids);
  if (writeState(group, FreezeState::Thawed)) return true;
  if (binder != nullptr && !pids.empty() && readsFrozen(group)) {
    for (const pid_t pid : pids)
      if (const Result<BinderOutcome> frozen = binder->freeze(pid); !frozen) printBinderFailure(group, frozen.error());
  }
  return false;
}

enum class GroupOutcome { Frozen, Busy, NotFrozen };

// Binder first, then the cgroup, as Android's own freezer does: a process
// frozen by its cgroup alone still gets binder calls, and a synchronous
// caller then waits, without a time limit, for its thaw. Frozen in binder,
// it answers every call at once with a frozen reply. Every process of the
// group is frozen in binder, or none (but for one whose freeze failed
// otherwise, which is said): a busy one would take calls again while the
// others refused theirs.
GroupOutcome freezeGroup(const ProcessGroup& group, const BinderDevice* binder) {
  if (binder == nullptr) return writeState(group, FreezeState::Frozen) ? GroupOutcome::Frozen : GroupOutcome::NotFrozen;
  // Whoever froze the group owns its binder state: a second binder freeze
  // that met a pending call would fail and clear theirs.
  if (readsFrozen(group))
    return writeState(group, FreezeState::Frozen) ? GroupOutcome::Frozen : GroupOutcome::NotFrozen;
  std::vector<pid_t> frozen;
  for (const pid_t pid : readMembers(group)) {
    const Result<BinderOutcome> outcome = binder->freeze(pid);
    if (!outcome) {
      // The group is frozen all the same; this process's callers may wait.
      printBinderFailure(group, outcome.error());
      continue;
    }
    if (*outcome == BinderOutcome::Busy) {
      // The kernel may have frozen some of the pid's contexts before the busy one.
      frozen.insert(frozen.begin(), pid);
      thawInBinder(group, *binder, frozen);
      return GroupOutcome::Busy;
    }
    if (*outcome == BinderOutcome::Done) frozen.push_back(pid);
  }
  if (!writeState(group, FreezeState::Frozen)) {
    // Running but frozen in binder, every call to it would fail.
    thawInBinder(group, *binder, frozen);
    return GroupOutcome::NotFrozen;
  }
  for (const pid_t pid : frozen) {
    const Result<bool> pending = binder->callPending(pid);
    if (!pending) {
      printBinderFailure(group, pending.error());
    } else if (*pending) {
      // A call reached it between the two freezes and would wait for the thaw.
      (void)thawGroup(group, binder, frozen);
      return GroupOutcome::Busy;
    }
  }
  return GroupOutcome::Frozen;
}

void printBusy(const std::string& path) { printLine("not freezing " + path + ": busy in a binder call"); }

// A pause of the whole `nanoseconds`, a signal or not.
void pauseFor(long nanoseconds) {
  timespec left{0, nanoseconds};
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

// The uid group at `path` open again, for a group of it looked at after the scan.
UniqueFd openUidDirectory(const std::string& path) {
  return UniqueFd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

}  // namespace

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
  const std::string group = "/uid_" + std::string(uid) + "/" + std::string(groupName) + "/";
  return (std::string(ownCgroup) + "/").find(group) != std::string::npos;
}

const BinderDevice* FreezeRun::binder() {
  if (!looked_) {
    looked_ = true;
    device_ = BinderDevice::open();
  }
  return device_ ? &*device_ : nullptr;
}

void FreezeRun::finish() {
  for (int round = 0; round < kBusyRounds && !busy_.empty(); ++round) {
    pauseFor(kBusyPauseNs);
    std::vector<BusyGroup> still;
    for (BusyGroup& busy : busy_) {
      const ProcessGroup group{busy.uidDirectory.get(), busy.at.name, join(busy.at.uidPath, busy.at.name)};
      const GroupOutcome outcome = freezeGroup(group, binder());
      if (outcome == GroupOutcome::Busy) still.push_back(std::move(busy));
      if (outcome == GroupOutcome::Frozen) leftFrozen_.push_back(std::move(busy.at));
    }
    busy_ = std::move(still);
  }
  for (const BusyGroup& busy : busy_) printBusy(join(busy.at.uidPath, busy.at.name));
  busy_.clear();
  if (!leftFrozen_.empty()) lookAtLocks();
}

void FreezeRun::lookAtLocks() {
  const std::vector<LockWait> waits = readLockWaits();
  if (waits.empty()) return;
  // Which group left frozen each of their processes is in, read now: the
  // pids may have changed since the freeze.
  std::unordered_map<pid_t, size_t> groupOf;
  for (size_t i = 0; i < leftFrozen_.size(); ++i) {
    const UniqueFd directory = openUidDirectory(leftFrozen_[i].uidPath);
    if (!directory.valid()) continue;
    const ProcessGroup group{directory.get(), leftFrozen_[i].name, {}};
    for (const pid_t pid : readMembers(group)) groupOf.emplace(pid, i);
  }
  std::vector<bool> thawed(leftFrozen_.size(), false);
  for (const LockWait& wait : waits) {
    const auto holder = groupOf.find(wait.holder);
    if (holder == groupOf.end() || groupOf.contains(wait.waiter)) continue;
    const size_t i = holder->second;
    if (thawed[i]) continue;
    thawed[i] = true;
    const GroupName& at = leftFrozen_[i];
    const UniqueFd directory = openUidDirectory(at.uidPath);
    if (!directory.valid()) {
      printLine(errorLine("open", at.uidPath, errno));
      continue;
    }
    const std::string path = join(at.uidPath, at.name);
    const ProcessGroup group{directory.get(), at.name, path};
    const BinderDevice* device = binder();
    if (thawGroup(group, device, device != nullptr ? readMembers(group) : std::vector<pid_t>()))
      printLine("thawed " + path + ": pid " + std::to_string(wait.waiter) + " waits for a file lock it holds");
  }
}

Result<void> changeFreezeStatus(const UidGroups& uidGroups, FreezeRun& run, std::string_view uid, FreezeState state,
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
    const BinderDevice* device = run.binder();
    if (state == FreezeState::Thawed) {
      (void)thawGroup(group, device, device != nullptr ? readMembers(group) : std::vector<pid_t>());
      continue;
    }
    const GroupOutcome outcome = freezeGroup(group, device);
    if (run.thawFollows_) {
      if (outcome == GroupOutcome::Busy) printBusy(group.path);
    } else if (outcome == GroupOutcome::Frozen) {
      run.leftFrozen_.push_back({uidGroup->path, name});
    } else if (outcome == GroupOutcome::Busy) {
      // Its own descriptor of the uid group, for the rounds after the scan;
      // without one, it is said busy now.
      UniqueFd kept(::fcntl(uidDirectory, F_DUPFD_CLOEXEC, 0));
      if (kept.valid()) run.busy_.push_back({std::move(kept), {uidGroup->path, name}});
      else printBusy(group.path);
    }
  }
  return {};
}

}  // namespace slx
