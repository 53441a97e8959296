#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "config/config_file.h"
#include "config/records.h"
#include "platform/result.h"
#include "platform/unique_fd.h"

namespace slx::page {

// The blacklist's path in its three parts, which the backend opens one by one.
inline constexpr std::string_view kBlacklistParent = "/sdcard/Android";
inline constexpr std::string_view kFolderName = "slxhelper";
inline constexpr std::string_view kFileName = "blacklist.json";
static_assert(kBlacklistPath.size() == kBlacklistParent.size() + 1 + kFolderName.size() + 1 + kFileName.size() &&
              kBlacklistPath.starts_with(kBlacklistParent) && kBlacklistPath.ends_with(kFileName) &&
              kBlacklistPath.substr(kBlacklistParent.size() + 1, kFolderName.size()) == kFolderName);

// Where the blacklist lies: <parent>/slxhelper/blacklist.json, the parent
// being /sdcard/Android on the device (tests give another). Neither the
// folder nor the file is reached through a symbolic link: the folder is on
// shared storage, where any app with access to all files can put one.
struct BlacklistPlace {
  BlacklistPlace() : BlacklistPlace(kBlacklistParent) {}
  explicit BlacklistPlace(std::string_view parentPath);

  std::string parent;
  std::string folder;  // <parent>/slxhelper
  std::string file;    // <parent>/slxhelper/blacklist.json
};

// The blacklist's folder, open, or nothing when it isn't there.
using FolderFd = std::optional<UniqueFd>;

// Opens the blacklist's folder, never through a symbolic link in its place
// or in its parent's (links are followed only above the parent: /sdcard is
// one on every phone), or with `create` makes it (mkdir, which follows no
// link) and opens it, a missing parent being then a failure. What went
// wrong, its code the error number: "open <folder>: is a symbolic link"
// (and "open <parent>: ..."), ELOOP for a link whatever the call said;
// "mkdir <folder>: ..."; "open <...>: ...".
Result<FolderFd> openBlacklistFolder(const BlacklistPlace& place, bool create);

// What the blacklist's place held when it was read.
enum class FileKind { File, Missing, NoFolder, Refused };

struct BlacklistRead {
  FileKind kind = FileKind::Missing;
  // Refused: what the tool would end its run with ("read <path>: not a
  // regular file", the reader's "invalid character ..."), or "open <path>:
  // is a symbolic link".
  std::string message;
  // The bytes, whenever the file could be read (also when they don't parse),
  // and their SHA-256.
  bool read = false;
  std::string bytes;
  std::string token;
  // File: the list, and the members that aren't the list as they stood.
  APPList list;
  std::string unknownMembers;
};

// Reads blacklist.json in the open folder `folder` by the tool's own rules
// (its 1 MiB bound, its reader), opened without following a link and
// without waiting. `path` names it in messages.
BlacklistRead readBlacklistAt(int folder, const std::string& path);

// Opens the folder and reads the file.
BlacklistRead readBlacklist(const BlacklistPlace& place);

}  // namespace slx::page
