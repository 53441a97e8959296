#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace slx::page {

// Whether the kernel reports the process group `group` of the uid group
// open at `uidGroup` frozen: its cgroup.events holds the line "frozen 1".
// A group that can't be read (gone since it was listed) is not.
bool isFrozen(int uidGroup, std::string_view group);

// What one copy of an app runs now: its process groups, and how many of
// them are frozen.
struct CopyState {
  size_t processes = 0;
  size_t frozen = 0;
};

// How long a state read waits, in all, for groups told to freeze to be
// frozen: the kernel freezes a group's tasks after the write to its
// cgroup.freeze, not in it, and the page reads the state right after the
// tool.
inline constexpr std::chrono::milliseconds kSettleWait{1000};

// The state of the process groups `groups` of the uid group open at
// `uidGroup`. A group whose cgroup.freeze holds 1 but that isn't frozen yet
// is waited for until `settled` (a time of the steady clock, shared by all
// the copies of one answer), and then counted as it is.
CopyState copyState(int uidGroup, const std::vector<std::string>& groups,
                    std::chrono::steady_clock::time_point settled);

}  // namespace slx::page
