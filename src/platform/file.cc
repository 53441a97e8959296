#include "platform/file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>
#include <utility>

#include "platform/error_line.h"
#include "platform/interrupt.h"
#include "platform/unique_fd.h"

namespace slx {
namespace {

constexpr std::chrono::milliseconds kLockRetryInterval{10};

}  // namespace

Result<std::string> readWholeFile(std::string_view path, size_t maxBytes) {
  // Without O_NONBLOCK a FIFO put in the file's place would hold the open
  // until some writer came; for a regular file the flag changes nothing.
  UniqueFd fd(::open(std::string(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) return fileError("open", path, errno);
  return readOpenFile(fd.get(), path, maxBytes);
}

Result<std::string> readOpenFile(int fd, std::string_view path, size_t maxBytes) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return fileError("read", path, errno);
  // A device or a socket could be read for ever; a directory fails on its
  // read below.
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
    return Error(errorLine("read", path, "not a regular file"), ReadReason::NotRegular);
  const auto reported = static_cast<size_t>(st.st_size);
  if (S_ISREG(st.st_mode) && reported > maxBytes) return Error(errorLine("read", path, EFBIG), ReadReason::TooLarge);

  // One allocation when the size is known; files of /proc report none.
  std::string text;
  if (S_ISREG(st.st_mode)) text.reserve(reported);
  char chunk[64 * 1024];
  for (;;) {
    const ssize_t n = retryOnInterrupt([&] { return ::read(fd, chunk, sizeof chunk); });
    if (n < 0) return fileError("read", path, errno);
    if (n == 0) break;
    text.append(chunk, static_cast<size_t>(n));
    // The file may have grown since it was measured.
    if (text.size() > maxBytes) return Error(errorLine("read", path, EFBIG), ReadReason::TooLarge);
  }
  return text;
}

Result<std::string> readUpTo(int fd, std::string_view path, size_t maxBytes) {
  std::string text;
  char chunk[16 * 1024];
  while (text.size() < maxBytes) {
    const size_t room = std::min(sizeof chunk, maxBytes - text.size());
    const ssize_t n = retryOnInterrupt([&] { return ::read(fd, chunk, room); });
    if (n < 0) return fileError("read", path, errno);
    if (n == 0) break;
    text.append(chunk, static_cast<size_t>(n));
  }
  return text;
}

Result<void> rewriteInPlace(std::string_view path, std::string_view text) {
  // No O_TRUNC: the old text must stay until the new one is sure to fit.
  UniqueFd fd(::open(std::string(path).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
  if (!fd.valid()) return fileError("open", path, errno);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return fileError("write", path, errno);
  const auto oldLength = static_cast<size_t>(st.st_size);

  if (!text.empty()) {
    const int rc = retryOnInterrupt(
        [&] { return ::fallocate(fd.get(), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(text.size())); });
    // A file system that can't reserve room is written as usual.
    if (rc != 0 && errno != EOPNOTSUPP && errno != ENOSYS) return fileError("write", path, errno);
  }

  // A shorter text goes in padded with blanks to the old length, in the same
  // write, and the file is cut only afterwards: whenever the tool is killed
  // or a call fails, the file holds the old text, the new one, or the new one
  // followed by blanks, which reads as the same settings. Never the new text
  // followed by the old text's tail.
  std::string padded;
  std::string_view bytes = text;
  if (text.size() < oldLength) {
    padded.reserve(oldLength);
    padded.append(text).append(oldLength - text.size(), ' ');
    bytes = padded;
  }
  size_t offset = 0;
  while (offset < bytes.size()) {
    const ssize_t n = retryOnInterrupt(
        [&] { return ::pwrite(fd.get(), bytes.data() + offset, bytes.size() - offset, static_cast<off_t>(offset)); });
    if (n < 0) return fileError("write", path, errno);
    if (n == 0) return fileError("write", path, EIO);
    offset += static_cast<size_t>(n);
  }
  // On the disk before the file is cut and before the run goes on. Left to
  // the kernel's own time, a power cut could bring back the new length over
  // the old blocks (the old text followed by NULs, which no run can load),
  // or the old settings after the run reported the new ones. Unflushed, the
  // file is not cut either: it keeps the padded new text.
  if (retryOnInterrupt([&] { return ::fdatasync(fd.get()); }) != 0) return fileError("sync", path, errno);
  if (text.size() < oldLength) {
    if (retryOnInterrupt([&] { return ::ftruncate(fd.get(), static_cast<off_t>(text.size())); }) != 0)
      return fileError("write", path, errno);
    // The cut goes to the disk before the run goes on, too. Left to a later
    // journal commit (another file's flush brings one on ext4), a power cut
    // can catch it half done: the blanks past the new end already zeroed on
    // the disk, the old length not yet replaced, and the file the new text
    // followed by NULs, which no reader takes for JSON.
    if (retryOnInterrupt([&] { return ::fdatasync(fd.get()); }) != 0) return fileError("sync", path, errno);
  }
  if (fd.closeChecked() != 0) return fileError("close", path, errno);
  return {};
}

Result<UniqueFd> lockFolder(std::string_view path, std::chrono::milliseconds patience) {
  UniqueFd fd(::open(std::string(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return fileError("open", path, errno);
  // Asked for again at short intervals rather than waited for: a holder that
  // never lets go (a stopped run, a stray `flock` command) costs at most
  // `patience`, and an ordinary run ahead of this one a few milliseconds.
  const auto deadline = std::chrono::steady_clock::now() + patience;
  for (;;) {
    if (retryOnInterrupt([&] { return ::flock(fd.get(), LOCK_EX | LOCK_NB); }) == 0) {
      return fd;
    }
    if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) return fileError("lock", path, errno);
    std::this_thread::sleep_for(kLockRetryInterval);
  }
}

}  // namespace slx
