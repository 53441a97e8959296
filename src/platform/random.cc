#include "platform/random.h"

#include <sys/random.h>

#include <cerrno>
#include <vector>

#include "platform/error_line.h"
#include "platform/interrupt.h"
#include "platform/utf8.h"

namespace slx {

Result<std::string> randomHex(size_t bytes) {
  std::vector<unsigned char> buffer(bytes);
  size_t filled = 0;
  // A short count comes only from a signal; the rest is asked for again.
  while (filled < bytes) {
    const ssize_t n = retryOnInterrupt([&] { return ::getrandom(buffer.data() + filled, bytes - filled, 0); });
    if (n < 0) return Error("getrandom: " + describeError(errno), errno);
    filled += static_cast<size_t>(n);
  }
  std::string hex;
  for (const unsigned char byte : buffer) appendHex(hex, byte, 2);
  return hex;
}

}  // namespace slx
