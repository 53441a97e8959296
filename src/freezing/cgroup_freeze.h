#pragma once

#include <string_view>

namespace slx {

// Where Android keeps the per-app cgroups: uid_<uid>/pid_<pid>/cgroup.freeze.
inline constexpr std::string_view kCgroupRoot = "/sys/fs/cgroup";

// Writes the freeze state ("1" freeze, "0" thaw) into the cgroup.freeze file
// of every process group of the app uid. Every failure is printed as one line
// on standard output and the work goes on; nothing reaches the caller, since
// an app without a running process simply has no uid group.
void changeFreezeStatus(std::string_view uid, std::string_view status);

}  // namespace slx
