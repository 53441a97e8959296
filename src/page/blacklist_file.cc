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

constexpr std::string_view kLink = "is a symbolic link";

}  // namespace

bool isLinkFailure(std::string_view failure) {
  return failure.ends_with(kLink) && failure.substr(0, failure.size() - kLink.size()).ends_with(": ");
}

std::string openFailure(int folder, std::string_view name, const std::string& path, int err) {
  // O_NOFOLLOW fails on a link with ELOOP, or with ENOTDIR where a folder
  // was asked for; either way the link is what to name.
  struct stat st {};
  if ((err == ELOOP || err == ENOTDIR) && ::fstatat(folder, std::string(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISLNK(st.st_mode))
    return errorLine("open", path, kLink);
  return errorLine("open", path, err);
}

namespace {

// Opens the folder `name` in the open folder `at`, never through a link:
// a closed descriptor when it isn't there.
Result<UniqueFd> openFolderAt(int at, const std::string& name, const std::string& path) {
  UniqueFd folder(::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (folder.valid() || errno == ENOENT) return folder;
  return Failed{openFailure(at, name, path, errno)};
}

}  // namespace

Result<UniqueFd> openBlacklistFolder(const BlacklistPlace& place, bool create) {
  // Links are followed above the parent only: /sdcard is one on every phone.
  const size_t slash = place.parent.rfind('/');
  const std::string above = slash == 0 ? "/" : place.parent.substr(0, slash);
  UniqueFd top(::open(above.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!top.valid()) {
    // Named by the parent, which is what can't be opened.
    if (errno == ENOENT && !create) return UniqueFd();
    return Failed{errorLine("open", place.parent, errno)};
  }
  Result<UniqueFd> parent = openFolderAt(top.get(), place.parent.substr(slash + 1), place.parent);
  if (!parent) return parent;
  if (!parent->valid()) {
    if (!create) return parent;
    return Failed{errorLine("open", place.parent, ENOENT)};
  }
  const std::string name(kFolderName);
  // Twice at most: made in between when it was missing.
  for (int attempt = 0; attempt < 2; ++attempt) {
    Result<UniqueFd> folder = openFolderAt(parent->get(), name, place.folder);
    if (!folder || folder->valid() || !create) return folder;
    if (attempt > 0) break;
    // One made at the same moment by another writer will do as well.
    if (::mkdirat(parent->get(), name.c_str(), 0777) != 0 && errno != EEXIST)
      return Failed{errorLine("mkdir", place.folder, errno)};
  }
  return Failed{errorLine("open", place.folder, ENOENT)};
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
    result.message = openFailure(folder, name, path, err);
    return result;
  }
  result.kind = FileKind::Refused;
  Result<std::string> bytes = readOpenFile(fd.get(), path, kBlacklistMaxBytes);
  if (!bytes) {
    result.message = *bytes.failure();
    return result;
  }
  result.read = true;
  result.bytes = std::move(*bytes);
  result.token = sha256Hex(result.bytes);
  if (Failure failure = parseConfig(result.bytes, result.list, &result.unknownMembers)) {
    result.message = std::move(*failure);
    return result;
  }
  result.kind = FileKind::File;
  return result;
}

BlacklistRead readBlacklist(const BlacklistPlace& place) {
  BlacklistRead result;
  const Result<UniqueFd> folder = openBlacklistFolder(place, false);
  if (!folder) {
    result.kind = FileKind::Refused;
    result.message = *folder.failure();
    return result;
  }
  if (!folder->valid()) {
    result.kind = FileKind::NoFolder;
    return result;
  }
  return readBlacklistAt(folder->get(), place.file);
}

}  // namespace slx::page
