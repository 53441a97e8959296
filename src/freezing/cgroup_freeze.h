#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/failure.h"
#include "platform/unique_directory.h"

namespace slx {

// Where Android keeps the per-app cgroups: uid_<uid>/pid_<pid>/cgroup.freeze,
// or, in the split layout, the same under apps/ or system/.
inline constexpr std::string_view kCgroupRoot = "/sys/fs/cgroup";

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

// Where the uid groups lie: each folder that can hold them (the cgroup root,
// and apps/ and system/ of the split layout) is listed once, so that an app
// without a running process, as most are on most runs, costs no failed open.
class UidGroups {
 public:
  UidGroups();

  // Opens the uid group of `uid` in the first folder that holds it, and
  // tells its path. Only a group missing from one folder (not listed there,
  // or gone since) sends the search on to the next; any other failure is
  // that group's and ends the search. A group found nowhere is reported
  // under the flat path, as an app without a running process always was.
  Failure open(std::string_view uid, UniqueDirectory* directory, std::string* path) const;

 private:
  struct Folder {
    std::string path;
    // The uids whose groups it held when it was listed, sorted; nothing
    // when it couldn't be listed, and then every uid is looked for there.
    std::optional<std::vector<std::string>> uids;
  };
  std::vector<Folder> folders_;
};

// Writes the freeze state into the cgroup.freeze file of every process group
// of the app uid, found through `uidGroups`, printing a line for each group
// as it goes. A group whose control file can't be written is printed as it
// fails, and the others go on. The group that holds the tool itself
// (`ownCgroup`) is never frozen: a run stopped half way would keep the
// settings lock and its work undone. Returns what kept the uid's groups from
// being looked at: a uid that isn't a number, a system uid to freeze, a uid
// group that can't be opened (an app without a running process has none) or
// listed.
Failure changeFreezeStatus(const UidGroups& uidGroups, std::string_view uid, FreezeState state,
                           std::string_view ownCgroup = {});

}  // namespace slx
