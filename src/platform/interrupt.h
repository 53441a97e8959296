#pragma once

#include <cerrno>

namespace slx {

// Repeats a system call for as long as a signal cuts it short (it returns -1
// with errno EINTR), and returns its last result, errno still telling a
// failure's cause.
template <class Call>
auto retryOnInterrupt(Call call) {
  decltype(call()) rc;
  do {
    rc = call();
  } while (rc == -1 && errno == EINTR);
  return rc;
}

}  // namespace slx
