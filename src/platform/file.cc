#include "platform/file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/error_line.h"
#include "platform/unique_fd.h"

namespace slx {

std::optional<std::string> readWholeFile(const std::string& path, std::string* contents) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return errorLine("open", path, errno);
  // One allocation of the size the file reports; only a file whose size is
  // unknown (reported as zero) or growing is read on past it, a chunk at a
  // time, so that the text is never held twice.
  std::string text;
  struct stat st {};
  if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) text.resize(static_cast<size_t>(st.st_size));
  size_t used = 0;
  char chunk[64 * 1024];
  for (;;) {
    const bool inPlace = used < text.size();
    const ssize_t n = inPlace ? ::read(fd.get(), text.data() + used, text.size() - used)
                              : ::read(fd.get(), chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errorLine("read", path, errno);
    }
    if (n == 0) break;
    if (inPlace) {
      used += static_cast<size_t>(n);
    } else {
      text.append(chunk, static_cast<size_t>(n));
      used = text.size();
    }
  }
  text.resize(used);
  *contents = std::move(text);
  return std::nullopt;
}

std::optional<std::string> rewriteInPlace(const std::string& path, std::string_view text) {
  // No O_TRUNC: the old text must stay until the new one is sure to fit.
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
  if (!fd.valid()) return errorLine("open", path, errno);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return errorLine("write", path, errno);
  const auto oldLength = static_cast<size_t>(st.st_size);

  if (!text.empty()) {
    int rc;
    do {
      rc = ::fallocate(fd.get(), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(text.size()));
    } while (rc != 0 && errno == EINTR);
    // A file system that can't reserve room is written as usual.
    if (rc != 0 && errno != EOPNOTSUPP && errno != ENOSYS) return errorLine("write", path, errno);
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
    const ssize_t n = ::pwrite(fd.get(), bytes.data() + offset, bytes.size() - offset, static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errorLine("write", path, errno);
    }
    if (n == 0) return errorLine("write", path, EIO);
    offset += static_cast<size_t>(n);
  }
  if (text.size() < oldLength) {
    int rc;
    do {
      rc = ::ftruncate(fd.get(), static_cast<off_t>(text.size()));
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) return errorLine("write", path, errno);
  }
  if (fd.closeChecked() != 0) return errorLine("close", path, errno);
  return std::nullopt;
}

UniqueFd lockFolder(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return fd;
  int rc;
  do {
    rc = ::flock(fd.get(), LOCK_EX);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) fd.reset();
  return fd;
}

}  // namespace slx
