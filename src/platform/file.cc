#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/error_line.h"
#include "platform/unique_fd.h"

namespace slx {

std::optional<std::string> readWholeFile(const std::string& path, std::string* contents) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return errorLine("open", path, errno);
  contents->clear();
  struct stat st {};
  // The size is only a hint for the first allocation; the loop reads to the end.
  size_t chunk = 64 * 1024;
  if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
    chunk = static_cast<size_t>(st.st_size) + 1;
  for (;;) {
    const size_t used = contents->size();
    contents->resize(used + chunk);
    ssize_t n = ::read(fd.get(), contents->data() + used, chunk);
    if (n < 0) {
      const int err = errno;
      contents->resize(used);
      if (err == EINTR) continue;
      return errorLine("read", path, err);
    }
    contents->resize(used + static_cast<size_t>(n));
    if (n == 0) return std::nullopt;
    chunk = 64 * 1024;
  }
}

std::optional<std::string> rewriteInPlace(const std::string& path, std::string_view text) {
  // No O_TRUNC: the old text must stay until the new one is sure to fit.
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
  if (!fd.valid()) return errorLine("open", path, errno);

  const auto length = static_cast<off_t>(text.size());
  if (length > 0) {
    int rc;
    do {
      rc = ::fallocate(fd.get(), FALLOC_FL_KEEP_SIZE, 0, length);
    } while (rc != 0 && errno == EINTR);
    // A file system that can't reserve room is written as usual.
    if (rc != 0 && errno != EOPNOTSUPP && errno != ENOSYS) return errorLine("write", path, errno);
  }

  off_t offset = 0;
  while (offset < length) {
    ssize_t n = ::pwrite(fd.get(), text.data() + offset, static_cast<size_t>(length - offset), offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errorLine("write", path, errno);
    }
    if (n == 0) return errorLine("write", path, EIO);
    offset += n;
  }
  if (::ftruncate(fd.get(), length) != 0) return errorLine("write", path, errno);
  if (fd.closeChecked() != 0) return errorLine("close", path, errno);
  return std::nullopt;
}

}  // namespace slx
