#include "platform/output.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/error_line.h"
#include "platform/interrupt.h"

namespace slx {

Result<void> writeAll(int fd, std::string_view bytes, std::string_view path) {
  while (!bytes.empty()) {
    const ssize_t n = retryOnInterrupt([&] { return ::write(fd, bytes.data(), bytes.size()); });
    if (n < 0) return fileError("write", path, errno);
    if (n == 0) return fileError("write", path, EIO);
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

void printLine(std::string_view text) {
  // A closed or full standard output leaves nowhere to report to; the run's
  // real work (freezing, saves) goes on regardless.
  std::string line(text);
  line.push_back('\n');
  (void)writeAll(STDOUT_FILENO, line, "standard output");
}

void printError(std::string_view text) { (void)writeAll(STDERR_FILENO, text, "standard error"); }

}  // namespace slx
