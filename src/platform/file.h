#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace slx {

// Reads the whole file into *contents. On failure returns the error line
// ("open <path>: ..." or "read <path>: ...").
std::optional<std::string> readWholeFile(const std::string& path, std::string* contents);

// Replaces the file's contents with `text`, in place: same file, owner and
// permission bits, no temporary file; created (0666 before the umask) if it is
// missing. The room for the new text is reserved before the old text is
// touched, so that on a full file system the old text survives unchanged.
// On failure returns the error line ("open", "write" or "close").
std::optional<std::string> rewriteInPlace(const std::string& path, std::string_view text);

}  // namespace slx
