#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/unique_fd.h"

namespace slx {

// Reads the whole file into *contents. On failure returns the error line
// ("open <path>: ..." or "read <path>: ...").
std::optional<std::string> readWholeFile(const std::string& path, std::string* contents);

// Replaces the file's contents with `text`, in place: same file, owner and
// permission bits, no temporary file; created (0666 before the umask) if it is
// missing. The room for the new text is reserved before the old text is
// touched, so that on a full file system the old text survives unchanged; a
// shorter text is written padded with blanks to the old length and the file
// cut afterwards, so that a kill or a failure at any step leaves the old
// text, the new text, or the new text followed by blanks.
// On failure returns the error line ("open", "write" or "close").
std::optional<std::string> rewriteInPlace(const std::string& path, std::string_view text);

// Takes an exclusive advisory lock on the folder, waiting while another
// process holds it. The lock lasts as long as the returned descriptor; the
// descriptor is invalid when the folder can't be opened or locked.
UniqueFd lockFolder(const std::string& path);

}  // namespace slx
