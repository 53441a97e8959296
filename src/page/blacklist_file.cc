#include "page/blacklist_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "config/config_file.h"
#include "platform/error_line.h"
#include "platform/file.h"
#include "platform/sha256.h"

namespace slx::page {

BlacklistPlace::BlacklistPlace(std::string_view parentPath) : parent(parentPath), folder(parent), file() {
  folder.append("/").append(kFolderName);
  file.append(folder).append("/").append(kFileName);
}

namespace {

// What a failed open of the entry `name` of the folder `folder` says: that
// it is a symbolic link (O_NOFOLLOW fails on one with ELOOP, or with ENOTDIR
// where a folder was asked for), with ELOOP as its code; else the error line
// of `err`, the open's error number.
Error openFailure(int folder, const std::string& name, const std::string& path, int err) {
  struct stat st {};
  if ((err == ELOOP || err == ENOTDIR) && ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISLNK(st.st_mode))
    return Error(errorLine("open", path, "is a symbolic link"), ELOOP);
  return fileError("open", path, err);
}

// Opens the folder `name` in the open folder `at`, never through a link.
Result<FolderFd> openFolderAt(int at, const std::string& name, const std::string& path) {
  UniqueFd folder(::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (folder.valid()) return FolderFd(std::move(folder));
  if (errno == ENOENT) return FolderFd();
  return openFailure(at, name, path, errno);
}

}  // namespace

Result<FolderFd> openBlacklistFolder(const BlacklistPlace& place, bool create) {
  // Links are followed above the parent only: /sdcard is one on every phone.
  const size_t slash = place.parent.rfind('/');
  const std::string above = slash == 0 ? "/" : place.parent.substr(0, slash);
  UniqueFd top(::open(above.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!top.valid()) {
    // Named by the parent, which is what can't be opened.
    const int err = errno;
    if (err == ENOENT && !create) return FolderFd();
    return fileError("open", place.parent, err);
  }
  Result<FolderFd> parent = openFolderAt(top.get(), place.parent.substr(slash + 1), place.parent);
  if (!parent || (!*parent && !create)) return parent;
  if (!*parent) return fileError("open", place.parent, ENOENT);
  const int parentFd = (*parent)->get();
  const std::string name(kFolderName);
  // Twice at most: made in between when it was missing.
  for (int attempt = 0; attempt < 2; ++attempt) {
    Result<FolderFd> folder = openFolderAt(parentFd, name, place.folder);
    if (!folder || *folder || !create) return folder;
    if (attempt > 0) break;
    // One made at the same moment by another writer will do as well.
    if (::mkdirat(parentFd, name.c_str(), 0777) != 0 && errno != EEXIST) {
      const int err = errno;
      return fileError("mkdir", place.folder, err);
    }
  }
  return fileError("open", place.folder, ENOENT);
}

BlacklistRead readBlacklistAt(int folder, const std::string& path) {
  BlacklistRead result;
  const std::string name(kFileName);
  // Without O_NONBLOCK a FIFO in the file's place would hold the open until
  // a writer came.
  UniqueFd fd(::openat(folder, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) {
    const int err = errno;
    if (err == ENOENT) return result;
    result.kind = FileKind::Refused;
    result.message = openFailure(folder, name, path, err).what;
    return result;
  }
  result.kind = FileKind::Refused;
  Result<std::string> bytes = readOpenFile(fd.get(), path, kBlacklistMaxBytes);
  if (!bytes) {
    result.message = bytes.error().what;
    return result;
  }
  result.read = true;
  result.bytes = std::move(*bytes);
  result.token = sha256Hex(result.bytes);
  if (Result<void> parsed = parseConfig(result.bytes, result.list, &result.unknownMembers); !parsed) {
    result.message = std::move(parsed.error().what);
    return result;
  }
  result.kind = FileKind::File;
  return result;
}

BlacklistRead readBlacklist(const BlacklistPlace& place) {
  BlacklistRead result;
  const Result<FolderFd> folder = openBlacklistFolder(place, false);
  if (!folder) {
    result.kind = FileKind::Refused;
    result.message = folder.error().what;
    return result;
  }
  if (!*folder) {
    result.kind = FileKind::NoFolder;
    return result;
  }
  return readBlacklistAt((*folder)->get(), place.file);
}

}  // namespace slx::page
