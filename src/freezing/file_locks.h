#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace slx {

// Where the kernel lists the file locks held and waited for.
inline constexpr std::string_view kLocksFile = "/proc/locks";

// A process that waits for a file lock, and the process that holds the lock.
struct LockWait {
  pid_t holder;
  pid_t waiter;

  bool operator==(const LockWait&) const = default;
};

// A pid as the kernel writes one ("%d") in /proc/locks and cgroup.procs: a
// positive decimal number without a leading zero; nothing for -1, 0 or any
// other text.
std::optional<pid_t> pidOf(std::string_view text);

// The waits that /proc/locks shows, in its order. The kernel writes a line
// per lock held ("1: POSIX  ADVISORY  WRITE 4242 fd:00:1234 0 EOF"), and
// below it a line per request waiting for it, marked "->" and indented by
// how deep the request waits ("1: -> POSIX ..."); the holder of a waiter's
// lock is the last line before it that has no mark. Only a positive pid on
// both sides names a process: an OFD lock shows -1 (it belongs to an open
// file, not a process), a process outside this one's pid namespace 0. Lines
// of any other shape count for nothing, and so do the waiters below one.
std::vector<LockWait> parseLockWaits(std::string_view text);

// /proc/locks read once, at most `maxBytes` of it (the lines after are not
// seen); none when it can't be read.
std::vector<LockWait> readLockWaits(std::string_view path = kLocksFile, size_t maxBytes = 256 * 1024);

}  // namespace slx
