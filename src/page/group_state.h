#pragma once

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

// The state of the process groups `groups` of the uid group open at
// `uidGroup`.
CopyState copyState(int uidGroup, const std::vector<std::string>& groups);

}  // namespace slx::page
