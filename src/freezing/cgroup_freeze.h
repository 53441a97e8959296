#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "freezing/uid_groups.h"
#include "platform/binder.h"
#include "platform/result.h"
#include "platform/unique_fd.h"

namespace slx {

// Where the kernel tells a process its cgroup v2 group (the "0::" line).
inline constexpr std::string_view kOwnCgroupFile = "/proc/self/cgroup";

// What a process group's cgroup.freeze is set to: "1" or "0".
enum class FreezeState { Frozen, Thawed };

// The cgroup v2 path of the group this process runs in, as the "0::" line of
// `cgroupFile` gives it ("/uid_10123/pid_4242", with more in front when the
// hierarchy seen there has another root); empty when it can't be told.
std::string ownCgroupPath(std::string_view cgroupFile = kOwnCgroupFile);

// Whether the process group `groupName` of the uid holds the process whose
// cgroup path is `ownCgroup`: that path is /uid_<uid>/<groupName>, ends with
// it, or lies below it. An empty `ownCgroup` is in no group.
bool holdsOwnCgroup(std::string_view ownCgroup, std::string_view uid, std::string_view groupName);

// A run's freezes and thaws, from the first group to the last look: its
// binder device, opened at the first process group that is written, kept to
// the end of the run, and never looked for again once it wasn't there; the
// groups busy in a binder call, tried again when the scan is done; and the
// groups it left frozen, whose file locks are looked at last.
class FreezeRun {
 public:
  // `thawFollows`: every group frozen is thawed again at once (the run thaws
  // too), so a busy group is not tried again and nothing stays frozen.
  explicit FreezeRun(bool thawFollows) : thawFollows_(thawFollows) {}

  // What is left once every app has been looked at: each busy group tried
  // again, in the order met, after a pause, for at most two more
  // rounds, and a line for each still busy then; after that, one look at
  // /proc/locks, and a group left frozen whose process holds a lock that a
  // process outside every such group waits for is thawed again, with a line.
  void finish();

 private:
  friend Result<void> changeFreezeStatus(const UidGroups&, FreezeRun&, std::string_view, FreezeState,
                                         std::string_view);
  // A process group, by its uid group's path and its own name.
  struct GroupName {
    std::string uidPath;
    std::string name;
  };
  struct BusyGroup {
    UniqueFd uidDirectory;
    GroupName at;
  };

  const BinderDevice* binder();
  void lookAtLocks();

  bool thawFollows_;
  bool looked_ = false;
  std::optional<BinderDevice> device_;
  std::vector<BusyGroup> busy_;
  std::vector<GroupName> leftFrozen_;
};

// Why an app's uid was not looked at, where no system call failed.
enum class FreezeReason { InvalidUid, SystemUid };

// Writes the freeze state into the cgroup.freeze file of every process group
// of the app uid, found through `uidGroups`, printing a line for each group
// as it goes. Where the run has a binder device, the processes the group's
// cgroup.procs lists are frozen in binder before their group and thawed in
// binder before it, so that no caller waits on a frozen app; a group with a
// process busy in a binder call is left running and tried again in
// `run.finish()` (at once said busy when the run thaws too). A group whose
// control file can't be written is printed as it fails, and the others go
// on. The group that holds the tool itself (`ownCgroup`) is never frozen: a
// run stopped half way would keep the settings lock and its work undone.
// Returns what kept the uid's groups from being looked at: a uid that isn't
// a number, a system app's uid to freeze (in any user), a uid group that
// can't be opened (an app without a running process has none) or listed.
Result<void> changeFreezeStatus(const UidGroups& uidGroups, FreezeRun& run, std::string_view uid, FreezeState state,
                                std::string_view ownCgroup = {});

}  // namespace slx
