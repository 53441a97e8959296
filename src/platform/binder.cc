#include "platform/binder.h"

#include <fcntl.h>
#include <linux/android/binder.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/error_line.h"
#include "platform/interrupt.h"

namespace slx {
namespace {

// The bit of BINDER_GET_FROZEN_INFO's sync_recv that says a synchronous
// call is pending now. Bit 0 only says that one came in while frozen, and
// was refused.
constexpr uint32_t kSyncPending = 1u << 1;

// One binder ioctl, again on EINTR: 0, or the error number.
int binderCall(int fd, unsigned long request, void* argument) {
  if (retryOnInterrupt([&] { return ::ioctl(fd, request, argument); }) == 0) return 0;
  return errno;
}

}  // namespace

std::optional<BinderDevice> BinderDevice::open() {
  for (const char* path : kBinderDevices) {
    UniqueFd fd(::open(path, O_RDWR | O_CLOEXEC));
    if (!fd.valid()) continue;
    BinderDevice device(std::move(fd));
    if (!device.callPending(::getpid())) return std::nullopt;
    return device;
  }
  return std::nullopt;
}

Result<BinderOutcome> BinderDevice::setFrozen(pid_t pid, bool frozen) const {
  binder_freeze_info info{};
  info.pid = static_cast<__u32>(pid);
  info.enable = frozen ? 1 : 0;
  info.timeout_ms = 0;
  switch (const int err = binderCall(fd_.get(), BINDER_FREEZE, &info)) {
    case 0:
      return BinderOutcome::Done;
    case EINVAL:
      return BinderOutcome::NoBinder;
    case EAGAIN:
      // Only a freeze waits for calls; a thaw that says so is the driver's fault.
      if (frozen) return BinderOutcome::Busy;
      [[fallthrough]];
    default:
      return Error(describeError(err), err);
  }
}

Result<BinderOutcome> BinderDevice::freeze(pid_t pid) const { return setFrozen(pid, true); }

Result<BinderOutcome> BinderDevice::thaw(pid_t pid) const { return setFrozen(pid, false); }

Result<bool> BinderDevice::callPending(pid_t pid) const {
  binder_frozen_status_info info{};
  info.pid = static_cast<__u32>(pid);
  if (const int err = binderCall(fd_.get(), BINDER_GET_FROZEN_INFO, &info)) return Error(describeError(err), err);
  return (info.sync_recv & kSyncPending) != 0;
}

}  // namespace slx
