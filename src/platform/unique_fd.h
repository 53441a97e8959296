#pragma once

#include <unistd.h>

#include <utility>

namespace slx {

// Owns one file descriptor and closes it when it goes out of scope. A failed
// close here is deliberately ignored: callers that care about the outcome of a
// close (a settings save) call closeChecked() and look at the result.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    reset(other.release());
    return *this;
  }
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

  [[nodiscard]] int release() { return std::exchange(fd_, -1); }

  void reset(int fd = -1) {
    if (fd_ >= 0) (void)::close(fd_);
    fd_ = fd;
  }

  // Closes now and returns close()'s result, so that a late write error
  // reported by close can reach the caller.
  int closeChecked() { return ::close(release()); }

 private:
  int fd_ = -1;
};

}  // namespace slx
