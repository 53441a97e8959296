#pragma once

#include <sys/types.h>

#include <optional>
#include <utility>

#include "platform/result.h"
#include "platform/unique_fd.h"

namespace slx {

// Where a binder device may be: the node devtmpfs makes, then binderfs's.
inline constexpr const char* kBinderDevices[] = {"/dev/binder", "/dev/binderfs/binder"};

// What a binder freeze or thaw of one pid did, as the driver's answer tells it.
enum class BinderOutcome {
  Done,      // frozen (every context of the pid), or thawed
  NoBinder,  // the pid holds no binder context (or has ended)
  Busy,      // in a call, or called: the kernel left the pid running
};

// A binder device, opened only to freeze, thaw and ask about other
// processes' binder state. A freeze reaches every binder context of the pid
// (binder, hwbinder, vndbinder) through any device, so one is enough; it
// needs no mapping of the device and no role of its own in binder.
//
// The calls give back what happened; any other answer of the driver is a
// failure whose kind is its error number.
class BinderDevice {
 public:
  // The first device that opens, if its kernel answers the freeze calls (it
  // is asked about this process, which opening it gave a binder context);
  // nothing otherwise.
  static std::optional<BinderDevice> open();

  // Freezes the binder state of `pid` without waiting: a pid with a call
  // under way is Busy. The kernel freezes its contexts one by one and stops
  // at the first that is busy, undoing none: after Busy, some of them may be
  // frozen, and only a thaw of the pid clears them.
  Result<BinderOutcome> freeze(pid_t pid) const;
  // Thaws every binder context of `pid`: Done or NoBinder.
  Result<BinderOutcome> thaw(pid_t pid) const;
  // Whether a synchronous call to the frozen `pid` waits for its reply now.
  // A call that the freeze refused doesn't count: its caller has its answer.
  Result<bool> callPending(pid_t pid) const;

 private:
  explicit BinderDevice(UniqueFd fd) : fd_(std::move(fd)) {}
  Result<BinderOutcome> setFrozen(pid_t pid, bool frozen) const;

  UniqueFd fd_;
};

}  // namespace slx
