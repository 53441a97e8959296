// save: the new blacklist written to a file of its own beside the old one,
// flushed, and renamed over it only while the old one is still the file the
// page read. A rename replaces the name's entry as a whole, so every reader
// sees the old file or the new one; anyone holding the old one (a hard link,
// an open descriptor) keeps its bytes.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "config/config_file.h"
#include "json/writer.h"
#include "page/page.h"
#include "platform/error_line.h"
#include "platform/file.h"
#include "platform/interrupt.h"
#include "platform/output.h"
#include "platform/random.h"
#include "platform/sha256.h"
#include "platform/unique_fd.h"

namespace slx::page {
namespace {

Answer notSaved(std::string_view reason, std::string_view message) {
  std::string out = opening();
  out.append(R"(,"saved":false,"reason":)");
  json::appendText(out, reason);
  out.append(R"(,"message":)");
  json::appendText(out, message);
  out.push_back('}');
  return {std::move(out), 0};
}

// Random bytes in the new file's name: a name nobody can make beforehand
// (shared storage lets any app with access to all files make entries in the
// folder), as a fixed or guessable one could be taken to block every save.
constexpr size_t kNameRandomBytes = 16;
// A name already there is drawn again; with 128 random bits that never
// happens twice but by a fault.
constexpr int kNameAttempts = 4;

// The new file in the blacklist's folder. Removed when it goes out of scope,
// unless it took blacklist.json's place.
class NewFile {
 public:
  NewFile(int folder, std::string folderPath) : folder_(folder), folderPath_(std::move(folderPath)) {}
  ~NewFile() {
    // Nothing to report to when it fails: the save's own failure is said.
    if (!name_.empty()) (void)::unlinkat(folder_, name_.c_str(), 0);
  }
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  // Creates it, never through a link and never over anything there, and
  // writes `text` into it, on the disk before this returns.
  Failure write(std::string_view text) {
    UniqueFd fd;
    for (int attempt = 0; !fd.valid(); ++attempt) {
      const Result<std::string> random = randomHex(kNameRandomBytes);
      if (!random) return random.failure();
      const std::string name = ".blacklist.json." + *random + ".new";
      fd.reset(::openat(folder_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
      path_ = folderPath_ + "/" + name;
      if (fd.valid()) name_ = name;
      else if (errno != EEXIST || attempt + 1 == kNameAttempts) return errorLine("open", path_, errno);
    }
    if (Failure failure = writeAll(fd.get(), text, path_)) return failure;
    if (retryOnInterrupt([&] { return ::fdatasync(fd.get()); }) != 0) return errorLine("sync", path_, errno);
    if (fd.closeChecked() != 0) return errorLine("close", path_, errno);
    return std::nullopt;
  }

  const std::string& name() const { return name_; }
  const std::string& path() const { return path_; }
  // It is blacklist.json now; nothing left to remove.
  void renamed() { name_.clear(); }

 private:
  int folder_;
  std::string folderPath_;
  std::string name_;  // once created, until renamed
  std::string path_;
};

// Whether blacklist.json is still what the page read: the file whose bytes
// have the token's digest, or nothing when the page read no file. What
// else it found is the answer.
std::optional<Answer> differsFromRead(const BlacklistRead& current, const std::optional<std::string>& token) {
  const bool absent = current.kind == FileKind::Missing || current.kind == FileKind::NoFolder;
  if (!token) {
    if (absent) return std::nullopt;
    return notSaved("changed", "a blacklist was put in place since the page read it");
  }
  if (absent) return notSaved("changed", "the blacklist is gone since the page read it");
  if (current.read && current.token != *token) return notSaved("changed", "the blacklist changed since the page read it");
  // Not read at all (not a regular file, too large, ...), or the page's
  // token names a text that doesn't parse.
  if (current.kind == FileKind::Refused) return notSaved("refused", current.message);
  return std::nullopt;
}

// Moves the new file to blacklist.json: over the file that is there, or
// only where there is none when the page read none.
std::optional<Answer> moveIntoPlace(int folder, NewFile& newFile, bool overOld) {
  const std::string target(kFileName);
  int rc = 0;
  if (overOld) {
    rc = ::renameat(folder, newFile.name().c_str(), folder, target.c_str());
  } else {
    rc = ::renameat2(folder, newFile.name().c_str(), folder, target.c_str(), RENAME_NOREPLACE);
    // Where the kernel or the file system can't refuse to replace, the name
    // is looked at just before: a file put there in between is what is
    // left to chance.
    if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
      struct stat st {};
      if (::fstatat(folder, target.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
      } else if (errno == ENOENT) {
        rc = ::renameat(folder, newFile.name().c_str(), folder, target.c_str());
      }
    }
  }
  if (rc != 0) {
    const int err = errno;
    // Something else took the name in the meantime: a folder, or a file
    // where there was none.
    if (err == EEXIST || err == EISDIR || err == ENOTEMPTY || err == ENOTDIR)
      return notSaved("changed", "the blacklist changed since the page read it (" +
                                     errorLine("rename", newFile.path(), err) + ")");
    return notSaved("failed", errorLine("rename", newFile.path(), err));
  }
  newFile.renamed();
  return std::nullopt;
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

  const BlacklistPlace& place = places.blacklist;
  const std::string path = place.file();
  Result<UniqueFd> folder = openBlacklistFolder(place, false);
  if (!folder) return notSaved(isLinkFailure(*folder.failure()) ? "refused" : "failed", *folder.failure());
  const bool missing = !folder->valid();
  BlacklistRead current;
  current.kind = FileKind::NoFolder;
  if (!missing) current = readBlacklistAt(folder->get(), path);
  if (auto answer = differsFromRead(current, token)) return *answer;

  // The file's other members as they stood, and one list of the names in
  // place of every member the tool takes for it.
  APPList applist;
  applist.Blacklist = std::move(names);
  const auto fields = fieldsOf(applist);
  const std::string text = json::writeRecord(fields, current.unknownMembers);
  if (text.size() > kBlacklistMaxBytes)
    return notSaved("too-large", "the new blacklist would be " + std::to_string(text.size()) + " bytes, over the " +
                                     std::to_string(kBlacklistMaxBytes) + " the tool reads");

  if (missing) {
    folder = openBlacklistFolder(place, true);
    if (!folder) return notSaved("failed", *folder.failure());
  }
  const int folderFd = folder->get();
  NewFile newFile(folderFd, place.folder());
  if (Failure failure = newFile.write(text)) return notSaved("failed", *failure);

  // Looked at again now that the new text is on the disk: whatever changed
  // while it was written wins over the page.
  if (auto answer = differsFromRead(readBlacklistAt(folderFd, path), token)) return *answer;
  if (auto answer = moveIntoPlace(folderFd, newFile, token.has_value())) return *answer;

  // The rename on the disk too. A file system that can't flush a folder
  // says so with EINVAL; the rename then stands as the file system keeps it.
  if (retryOnInterrupt([&] { return ::fsync(folderFd); }) != 0 && errno != EINVAL)
    return notSaved("failed", errorLine("sync", place.folder(), errno));

  // Saved only when blacklist.json holds the new bytes: a writer that
  // replaced it right after the rename is no save.
  const BlacklistRead saved = readBlacklistAt(folderFd, path);
  if (!saved.read || saved.bytes != text)
    return notSaved("changed", "the blacklist was replaced right after it was saved");

  std::string out = opening();
  out.append(R"(,"saved":true,"token":)");
  json::appendText(out, saved.token);
  out.push_back('}');
  return {std::move(out), 0};
}

}  // namespace slx::page
