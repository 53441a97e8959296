#include "platform/binder.h"

#include <fcntl.h>
#include <linux/android/binder.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/error_line.h"
#include "platform/interrupt.h"

namespace slx {
namespace {

std::string pidText(pid_t pid) { return "pid " + std::to_string(pid); }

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

Result<Done> BinderDevice::setFrozen(pid_t pid, bool frozen, std::chrono::milliseconds timeout) const {
  binder_freeze_info info{};
  info.pid = static_cast<__u32>(pid);
  info.enable = frozen ? 1 : 0;
  info.timeout_ms = static_cast<__u32>(timeout.count());
  if (retryOnInterrupt([&] { return ::ioctl(fd_.get(), BINDER_FREEZE, &info); }) != 0) {
    const int err = errno;
    return Failed{errorLine(frozen ? "binder freeze" : "binder thaw", pidText(pid), err), err};
  }
  return Done{};
}

Result<Done> BinderDevice::freeze(pid_t pid, std::chrono::milliseconds timeout) const {
  return setFrozen(pid, true, timeout);
}

Result<Done> BinderDevice::thaw(pid_t pid) const { return setFrozen(pid, false, std::chrono::milliseconds(0)); }

Result<BinderFrozenInfo> BinderDevice::frozenInfo(pid_t pid) const {
  binder_frozen_status_info info{};
  info.pid = static_cast<__u32>(pid);
  if (retryOnInterrupt([&] { return ::ioctl(fd_.get(), BINDER_GET_FROZEN_INFO, &info); }) != 0) {
    const int err = errno;
    return Failed{errorLine("binder frozen info", pidText(pid), err), err};
  }
  return BinderFrozenInfo{info.sync_recv, info.async_recv};
}

}  // namespace slx
