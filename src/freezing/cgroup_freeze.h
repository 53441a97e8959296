#pragma once

#include <string>
#include <string_view>

namespace slx {

// Where Android keeps the per-app cgroups: uid_<uid>/pid_<pid>/cgroup.freeze.
inline const std::string kCgroupRoot = "/sys/fs/cgroup";

// What a process group's cgroup.freeze is set to: "1" or "0".
enum class FreezeState { Frozen, Thawed };

// Writes the freeze state into the cgroup.freeze file of every process group
// of the app uid. Every failure is printed as one line on standard output and
// the work goes on; nothing reaches the caller, since an app without a
// running process simply has no uid group.
void changeFreezeStatus(std::string_view uid, FreezeState state);

}  // namespace slx
