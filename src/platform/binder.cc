#include "platform/binder.h"

#include <fcntl.h>
#include <linux/android/binder.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/error_line.h"
#include "platform/interrupt.h"

namespace slx {
namespace {

// One binder ioctl, again on EINTR: 0, or the error number.
int binderCall(int fd, unsigned long request, void* argument) {
  if (retryOnInterrupt([&] { return ::ioctl(fd, request, argument); }) == 0) return 0;
  return errno;
}

Error binderFailed(int err) { return Error("binder: " + describeError(err), err); }

}  // namespace

std::optional<BinderDevice> BinderDevice::open() {
  for (const char* path : kBinderDevices) {
    UniqueFd fd(::open(path, O_RDWR | O_CLOEXEC));
    if (!fd.valid()) continue;
    BinderDevice device(std::move(fd));
    if (!device.frozenInfo(::getpid())) return std::nullopt;
    return device;
  }
  return std::nullopt;
}

Result<void> BinderDevice::setFrozen(pid_t pid, bool frozen, std::chrono::milliseconds timeout) const {
  binder_freeze_info info{};
  info.pid = static_cast<__u32>(pid);
  info.enable = frozen ? 1 : 0;
  info.timeout_ms = static_cast<__u32>(timeout.count());
  if (const int err = binderCall(fd_.get(), BINDER_FREEZE, &info)) return binderFailed(err);
  return {};
}

Result<void> BinderDevice::freeze(pid_t pid, std::chrono::milliseconds timeout) const {
  return setFrozen(pid, true, timeout);
}

Result<void> BinderDevice::thaw(pid_t pid) const { return setFrozen(pid, false, std::chrono::milliseconds(0)); }

Result<BinderFrozenInfo> BinderDevice::frozenInfo(pid_t pid) const {
  binder_frozen_status_info info{};
  info.pid = static_cast<__u32>(pid);
  if (const int err = binderCall(fd_.get(), BINDER_GET_FROZEN_INFO, &info)) return binderFailed(err);
  return BinderFrozenInfo{info.sync_recv, info.async_recv};
}

}  // namespace slx
