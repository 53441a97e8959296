#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <utility>

#include "platform/result.h"
#include "platform/unique_fd.h"

namespace slx {

// Where a binder device may be: the node devtmpfs makes, then binderfs's.
inline constexpr const char* kBinderDevices[] = {"/dev/binder", "/dev/binderfs/binder"};

// The freeze calls' bits in a process's synchronous-call state: a call came
// in while it was frozen; a call is pending now.
inline constexpr uint32_t kBinderSyncReceivedWhileFrozen = 1u << 0;
inline constexpr uint32_t kBinderSyncPending = 1u << 1;

// What the kernel tells about a process's incoming binder calls.
struct BinderFrozenInfo {
  uint32_t syncReceived = 0;   // the kBinderSync* bits
  uint32_t asyncReceived = 0;  // nonzero: a one-way call came in while frozen
};

// A binder device, opened only to freeze, thaw and ask about other
// processes' binder state. A freeze reaches every binder context of the pid
// (binder, hwbinder, vndbinder) through any device, so one is enough; it
// needs no mapping of the device and no role of its own in binder.
//
// Every call returns the system's error number as the failure's code:
// EINVAL is a pid without a binder context (or a kernel without the freeze
// calls), EAGAIN a freeze that found the process in a call.
class BinderDevice {
 public:
  // The first device that opens, if its kernel answers the freeze calls (it
  // is asked about this process, which opening it gave a binder context);
  // nothing otherwise.
  static std::optional<BinderDevice> open();

  // Freezes the binder state of `pid`, waiting up to `timeout` for its calls
  // under way to end.
  Result<void> freeze(pid_t pid, std::chrono::milliseconds timeout) const;
  Result<void> thaw(pid_t pid) const;
  Result<BinderFrozenInfo> frozenInfo(pid_t pid) const;

 private:
  explicit BinderDevice(UniqueFd fd) : fd_(std::move(fd)) {}
  Result<void> setFrozen(pid_t pid, bool frozen, std::chrono::milliseconds timeout) const;

  UniqueFd fd_;
};

}  // namespace slx
