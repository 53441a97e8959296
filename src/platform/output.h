#pragma once

#include <string_view>

namespace slx {

// One line on standard output: the text and a line feed in a single write,
// so nothing is held back in a buffer and lines never interleave.
void printLine(std::string_view text);

// Text on standard error, written as it stands (the caller supplies the line
// feeds).
void printError(std::string_view text);

}  // namespace slx
