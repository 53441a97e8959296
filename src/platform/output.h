#pragma once

#include <string_view>

#include "platform/result.h"

namespace slx {

// Writes the whole buffer to fd, retrying short writes and interruptions.
// Returns what went wrong ("write <path>: ...") when the descriptor refuses
// the bytes; `path` names what fd writes to.
Result<void> writeAll(int fd, std::string_view bytes, std::string_view path);

// One line on standard output: the text and a line feed in a single write,
// so nothing is held back in a buffer and lines never interleave.
void printLine(std::string_view text);

// Text on standard error, written as it stands (the caller supplies the line
// feeds).
void printError(std::string_view text);

}  // namespace slx
