// save: the new blacklist written to a file of its own beside the old one,
// flushed, and renamed over it only while the old one is still the file the
// page read. A rename replaces the name's entry as a whole, so every reader
// sees the old file or the new one; anyone holding the old one (a hard link,
// an open descriptor) keeps its bytes.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "json/writer.h"
#include "page/page.h"
#include "platform/error_line.h"
#include "platform/interrupt.h"
#include "platform/output.h"
#include "platform/random.h"
#include "platform/unique_directory.h"
#include "platform/unique_fd.h"

namespace slx::page {
namespace {

// Why a save was none where no system call failed.
enum class SaveReason { Changed, Refused, TooLarge };

// The answer's "reason": a system call's failure is "failed".
std::string_view reasonName(const Kind& kind) {
  const std::optional<SaveReason> reason = kind.as<SaveReason>();
  if (!reason) return "failed";
  switch (*reason) {
    case SaveReason::Changed: return "changed";
    case SaveReason::Refused: return "refused";
    case SaveReason::TooLarge: return "too-large";
  }
  return "failed";
}

// The blacklist's folder that couldn't be opened: a link in its place is
// nothing the tool should be given.
Error folderFailure(const Error& error) {
  if (error.kind.errnum() == ELOOP) return Error(error.what, SaveReason::Refused);
  return error;
}

// Random bytes in the new file's name: a name nobody can make beforehand
// (shared storage lets any app with access to all files make entries in the
// folder), as a fixed or guessable one could be taken to block every save.
constexpr size_t kNameRandomBytes = 16;

// The new file in the blacklist's folder. Removed when it goes out of scope,
// unless it took blacklist.json's place.
struct NewFile {
  int folder;
  std::string name;  // once made, until renamed
  std::string path;
  ~NewFile() {
    // Nothing to report to when it fails: the save's own failure is said.
    if (!name.empty()) (void)::unlinkat(folder, name.c_str(), 0);
  }
};

// Makes the new file in the folder at `folderPath`, never through a link
// nor over anything there, and writes `text` into it, on the disk before
// this returns.
Result<void> writeNewFile(NewFile& file, const std::string& folderPath, std::string_view text) {
  const Result<std::string> random = randomHex(kNameRandomBytes);
  if (!random) return random.error();
  std::string name = ".blacklist.json." + *random + ".new";
  file.path = folderPath + "/" + name;
  UniqueFd fd(::openat(file.folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!fd.valid()) return fileError("open", file.path, errno);
  file.name = std::move(name);
  if (Result<void> written = writeAll(fd.get(), text, file.path); !written) return written;
  if (retryOnInterrupt([&] { return ::fdatasync(fd.get()); }) != 0) return fileError("sync", file.path, errno);
  if (fd.closeChecked() != 0) return fileError("close", file.path, errno);
  return {};
}

// How old a new file of a save must be to count as left over by one that
// was killed: a save takes milliseconds.
constexpr time_t kLeftoverSeconds = 10 * 60;

// Whether `name` is one a save gives its new file.
bool isNewFileName(std::string_view name) {
  constexpr std::string_view kPrefix = ".blacklist.json.";
  constexpr std::string_view kSuffix = ".new";
  if (name.size() != kPrefix.size() + 2 * kNameRandomBytes + kSuffix.size() || !name.starts_with(kPrefix) ||
      !name.ends_with(kSuffix))
    return false;
  const std::string_view hex = name.substr(kPrefix.size(), 2 * kNameRandomBytes);
  return hex.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// Removes from the folder the new files that saves killed part-way left:
// regular files of that name (a link is not followed, nor removed), older
// than any save under way. Nothing to report when it fails: the save is
// done, and the next one tries again.
void removeLeftovers(int folder) {
  UniqueFd fd(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return;
  const UniqueDirectory listing(::fdopendir(fd.get()));
  if (!listing) return;
  // The stream owns it now.
  (void)fd.release();
  const time_t oldest = ::time(nullptr) - kLeftoverSeconds;
  while (const dirent* entry = ::readdir(listing.get())) {
    struct stat st {};
    if (isNewFileName(entry->d_name) && ::fstatat(folder, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(st.st_mode) && st.st_mtime < oldest)
      (void)::unlinkat(folder, entry->d_name, 0);
  }
}

// Whether blacklist.json is still what the page read: the file whose bytes
// have the token's digest, or nothing when the page read no file. What
// else it found is the answer.
Result<void> differsFromRead(const BlacklistRead& current, const std::optional<std::string>& token) {
  const bool absent = current.kind == FileKind::Missing || current.kind == FileKind::NoFolder;
  if (!token) {
    if (absent) return {};
    return Error("a blacklist was put in place since the page read it", SaveReason::Changed);
  }
  if (absent) return Error("the blacklist is gone since the page read it", SaveReason::Changed);
  if (current.read && current.token != *token)
    return Error("the blacklist changed since the page read it", SaveReason::Changed);
  // Not read at all (not a regular file, too large, ...), or the page's
  // token names a text that doesn't parse.
  if (current.kind == FileKind::Refused) return Error(current.message, SaveReason::Refused);
  return {};
}

// Whether the folder open at `folder` is still the one at the place's path.
bool isFolderAtPath(int folder, const BlacklistPlace& place) {
  const Result<FolderFd> there = openBlacklistFolder(place, false);
  struct stat held {};
  struct stat now {};
  return there && *there && ::fstat(folder, &held) == 0 && ::fstat((*there)->get(), &now) == 0 &&
         held.st_dev == now.st_dev && held.st_ino == now.st_ino;
}

// Moves the new file to blacklist.json: over the file that is there, or
// only where there is none when the page read none.
Result<void> moveIntoPlace(NewFile& newFile, bool overOld) {
  const int folder = newFile.folder;
  const char* name = newFile.name.c_str();
  const std::string target(kFileName);
  int rc = 0;
  if (overOld) {
    rc = ::renameat(folder, name, folder, target.c_str());
  } else {
    rc = ::renameat2(folder, name, folder, target.c_str(), RENAME_NOREPLACE);
    // Where the kernel or the file system can't refuse to replace, the name
    // is looked at just before: a file put there in between is what is
    // left to chance.
    if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
      struct stat st {};
      if (::fstatat(folder, target.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
      } else if (errno == ENOENT) {
        rc = ::renameat(folder, name, folder, target.c_str());
      }
    }
  }
  if (rc != 0) {
    const int err = errno;
    // Something else took the name in the meantime: a folder, or a file
    // where there was none.
    const bool taken = err == EEXIST || err == EISDIR || err == ENOTEMPTY || err == ENOTDIR;
    if (taken) return Error(errorLine("rename", newFile.path, err), SaveReason::Changed);
    return fileError("rename", newFile.path, err);
  }
  // It is blacklist.json now; nothing left to remove.
  newFile.name.clear();
  return {};
}

// What a save that is one tells: the new file's token, and what to warn of.
struct Saved {
  std::string token;
  std::string warning;
};

// Writes the names as the blacklist over the file the page read (`token`).
Result<Saved> save(const std::optional<std::string>& token, std::vector<std::string> names,
                   const BlacklistPlace& place) {
  const std::string& path = place.file;
  Result<FolderFd> folder = openBlacklistFolder(place, false);
  if (!folder) return folderFailure(folder.error());
  BlacklistRead current;
  current.kind = FileKind::NoFolder;
  if (*folder) current = readBlacklistAt((*folder)->get(), path);
  if (Result<void> same = differsFromRead(current, token); !same) return same.error();

  // The file's other members as they stood, and one list of the names in
  // place of every member the tool takes for it.
  APPList applist;
  applist.Blacklist = std::move(names);
  const auto fields = fieldsOf(applist);
  const std::string text = json::writeRecord(fields, current.unknownMembers);
  if (text.size() > kBlacklistMaxBytes)
    return Error("the new blacklist would be " + std::to_string(text.size()) + " bytes, over the " +
                     std::to_string(kBlacklistMaxBytes) + " the tool reads",
                 SaveReason::TooLarge);

  if (!*folder) {
    folder = openBlacklistFolder(place, true);
    if (!folder) return folderFailure(folder.error());
  }
  const int folderFd = (*folder)->get();
  NewFile newFile{folderFd, {}, {}};
  if (Result<void> written = writeNewFile(newFile, place.folder, text); !written) return written.error();

  // Looked at again now that the new text is on the disk: whatever changed
  // while it was written wins over the page.
  if (Result<void> same = differsFromRead(readBlacklistAt(folderFd, path), token); !same) return same.error();
  // A folder moved away meanwhile (and maybe another put at its path) took
  // the new file with it: a rename there would save nothing the tool reads.
  if (!isFolderAtPath(folderFd, place))
    return Error("the blacklist's folder was replaced during the save", SaveReason::Changed);
  if (Result<void> moved = moveIntoPlace(newFile, token.has_value()); !moved) return moved.error();

  Saved saved;
  // The rename on the disk too. A file system that can't flush a folder
  // says so with EINVAL; the rename then stands as the file system keeps it.
  // Any other failure leaves the new list in the file all the same: it is a
  // save, whose rename a power cut soon may undo.
  if (retryOnInterrupt([&] { return ::fsync(folderFd); }) != 0 && errno != EINVAL)
    saved.warning = "the folder couldn't be flushed (" + errorLine("sync", place.folder, errno) +
                    "): a power cut soon may bring the old list back";

  // Saved only when blacklist.json holds the new bytes: a writer that
  // replaced it right after the rename is no save.
  BlacklistRead after = readBlacklistAt(folderFd, path);
  if (!after.read || after.bytes != text)
    return Error("the blacklist was replaced right after it was saved", SaveReason::Changed);
  // Nor is a folder moved away while the rename was under way (the look
  // before it can't see that): the new list went with it, and the tool reads
  // whatever is at the path now.
  if (!isFolderAtPath(folderFd, place))
    return Error("the blacklist's folder was moved away right after the save", SaveReason::Changed);
  removeLeftovers(folderFd);
  saved.token = std::move(after.token);
  return saved;
}

}  // namespace

Answer saveVerb(const json::Object& request, const Places& places) {
  const json::Value* tokenValue = member(request, "token");
  const json::Value* namesValue = member(request, "names");
  std::optional<std::string> token;
  if (tokenValue == nullptr) return badRequest(R"(the request has no "token")");
  if (const auto* text = std::get_if<std::string>(&tokenValue->data)) token = *text;
  else if (!std::holds_alternative<std::nullptr_t>(tokenValue->data))
    return badRequest(R"("token" is neither a text nor null)");
  const auto* list = namesValue == nullptr ? nullptr : std::get_if<json::List>(&namesValue->data);
  if (list == nullptr) return badRequest(R"("names" is not a list)");
  std::vector<std::string> names;
  names.reserve(list->size());
  for (const json::Value& element : *list) {
    const auto* name = std::get_if<std::string>(&element.data);
    if (name == nullptr) return badRequest(R"(an element of "names" is not a text)");
    names.push_back(*name);
  }

  const Result<Saved> saved = save(token, std::move(names), places.blacklist);
  std::string out = opening();
  addLiteral(out, "saved", saved ? "true" : "false");
  if (!saved) {
    addText(out, "reason", reasonName(saved.error().kind));
    addText(out, "message", saved.error().what);
  } else {
    addText(out, "token", saved->token);
    if (!saved->warning.empty()) addText(out, "warning", saved->warning);
  }
  out.push_back('}');
  return {std::move(out), 0};
}

}  // namespace slx::page
