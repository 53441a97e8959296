#pragma once

#include <chrono>
#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"
#include "platform/unique_fd.h"

namespace slx {

// Why a read was refused when no system call failed.
enum class ReadReason { NotRegular, TooLarge };

// Reads the whole file, at most `maxBytes` of it. The open
// never waits (a FIFO in the file's place can't hold the run up), and only a
// regular file or a directory is read. On failure returns the error line:
// "open <path>: ...", "read <path>: ..." (a directory: "is a directory"),
// "read <path>: not a regular file", "read <path>: file too large".
Result<std::string> readWholeFile(std::string_view path, size_t maxBytes = std::numeric_limits<size_t>::max());

// The same read of a file already open at `fd` (opened without waiting);
// `path` names it in what went wrong, which is then "read <path>: ...".
Result<std::string> readOpenFile(int fd, std::string_view path, size_t maxBytes = std::numeric_limits<size_t>::max());

// The first `maxBytes` of the file open at `fd`, read to its end or to that
// bound (a text of `maxBytes` may have been cut short there), for a file of
// the kernel's whose length only its reads tell (/proc/locks, cgroup.procs).
// On failure returns "read <path>: ...".
Result<std::string> readUpTo(int fd, std::string_view path, size_t maxBytes);

// Replaces the file's contents with `text`, in place: same file, owner and
// permission bits, no temporary file; created (0666 before the umask) if it is
// missing. The room for the new text is reserved before the old text is
// touched, so that on a full file system the old text survives unchanged; a
// shorter text is written padded with blanks to the old length and the file
// cut afterwards, so that a kill or a failure at any step leaves the old
// text, the new text, or the new text followed by blanks.
// The new text is on the disk (fdatasync) before the file is cut, and the
// cut before this returns; a failed first flush leaves the file uncut.
// On failure returns the error line ("open", "write", "sync" or "close").
Result<void> rewriteInPlace(std::string_view path, std::string_view text);

// Takes an exclusive advisory lock on the folder, waiting at most `patience`
// while another process holds it. The lock lasts as long as the descriptor
// returned. What went wrong when the folder can't be opened ("open <path>:
// ...") or locked in that time ("lock <path>: ...").
Result<UniqueFd> lockFolder(std::string_view path, std::chrono::milliseconds patience);

}  // namespace slx
