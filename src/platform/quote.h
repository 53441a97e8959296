#pragma once

#include <string>
#include <string_view>

namespace slx {

// The text in double quotes with backslash escapes for quotation marks,
// backslashes, characters that can't be printed and bytes that are not UTF-8:
// "a\"b", "\x00", "\u00a0". Used wherever a value from outside is echoed.
std::string quote(std::string_view text);

// Whether quote() would leave the text as it is between its quotation marks:
// nothing in it that a terminal acts on or hides, no quotation mark, no
// backslash, no byte that isn't UTF-8. Every real package name does.
bool quotesAsItself(std::string_view text);

// One byte shown as the character of the same code, in single quotes, the way
// a syntax error names the offending byte: 'x', '"', '\'', 'ï', '\n'.
std::string quoteByte(unsigned char byte);

}  // namespace slx
