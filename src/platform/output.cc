#include "platform/output.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/interrupt.h"

namespace slx {

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = retryOnInterrupt([&] { return ::write(fd, bytes.data(), bytes.size()); });
    if (n < 0) return false;
    if (n == 0) {
      errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

void printLine(std::string_view text) {
  // A closed or full standard output leaves nowhere to report to; the run's
  // real work (freezing, saves) goes on regardless.
  std::string line(text);
  line.push_back('\n');
  (void)writeAll(STDOUT_FILENO, line);
}

void printError(std::string_view text) { (void)writeAll(STDERR_FILENO, text); }

}  // namespace slx
