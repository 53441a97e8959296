#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"
#include "platform/unique_directory.h"

namespace slx {

// Where Android keeps the per-app cgroups: uid_<uid>/pid_<pid>/cgroup.freeze,
// or, in the split layout, the same under apps/ or system/.
inline constexpr std::string_view kCgroupRoot = "/sys/fs/cgroup";

// Android gives every user a range of this many uids: user N's copy of an app
// runs as N * kPerUserUidRange + the app's own uid (its appId), which is what
// /data/system/packages.list gives, user 0's.
inline constexpr uint64_t kPerUserUidRange = 100000;

// The first application uid; below it live the system server (1000), the
// phone (1001), the shell (2000) and the like, in every user.
inline constexpr uint64_t kFirstApplicationUid = 10000;

// Whether a uid from a file this tool doesn't own is all ASCII digits: only
// such a uid may become part of a path that is written as root.
bool isUid(std::string_view uid);

// Whether a uid (all digits) is a system app's in its user, whose freezing
// hangs the device: its appId is below kFirstApplicationUid. The value
// counts, not the text: "0001000" is 1000.
bool isSystemUid(std::string_view digits);

// The uid group of an app's processes, open, and the path that names it.
struct UidGroup {
  UniqueDirectory directory;
  std::string path;
};

// Where the uid groups lie: each folder that can hold them (the cgroup root,
// and apps/ and system/ of the split layout) is listed once, so that an app
// without a running process, as most are on most runs, costs no failed open.
class UidGroups {
 public:
  UidGroups();

  // Opens the uid group of `uid` in the first folder that holds it. Only a
  // group missing from one folder (not listed there, or gone since) sends the
  // search on to the next; any other failure is that group's and ends the
  // search. A group found nowhere is reported under the flat path, as an app
  // without a running process always was.
  Result<UidGroup> open(std::string_view uid) const;

  // A copy of an app that another user runs: its user number and its uid.
  struct Copy {
    uint64_t user;
    std::string uid;
  };

  // The app's copies in other users (a work profile, a second user, an app
  // clone) that have a uid group now: Android runs user N's copy of app
  // `appId` as uid N * 100000 + appId. In ascending user number, from the
  // listing alone; none when `appId` isn't a plain decimal number (digits
  // only, no leading zero) below 100000, and none in a folder that couldn't
  // be listed.
  std::vector<Copy> otherUsers(std::string_view appId) const;

 private:
  struct Folder {
    std::string path;
    // The uids whose groups it held when it was listed, sorted; nothing
    // when it couldn't be listed, and then every uid is looked for there.
    std::optional<std::vector<std::string>> uids;
  };
  // A listed uid of user 1 or above, by the app it runs.
  struct ListedCopy {
    uint32_t appId;
    Copy copy;
  };
  std::vector<Folder> folders_;
  std::vector<ListedCopy> copies_;  // sorted by app and user, one per uid
};

// The names of the uid group's process groups, listed whole before anything
// is written: the directories, not following a link, whose names begin with
// "pid_", in the order of the listing.
Result<std::vector<std::string>> listProcessGroups(const UidGroup& group);

}  // namespace slx
