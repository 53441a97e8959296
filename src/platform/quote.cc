#include "platform/quote.h"

#include <algorithm>
#include <array>

#include "platform/utf8.h"

namespace slx {
namespace {

// Characters that a terminal shows as nothing or as something else: controls,
// separators other than the blank, invisible format characters, private use
// and noncharacters.
constexpr bool printable(char32_t r) {
  if (r < 0x20 || (r >= 0x7f && r <= 0xa0) || r == 0xad) return false;
  if (r < 0x0600) return true;
  if ((r >= 0x0600 && r <= 0x0605) || r == 0x061c || r == 0x06dd || r == 0x070f || r == 0x1680 || r == 0x180e)
    return false;
  if ((r >= 0x2000 && r <= 0x200f) || (r >= 0x2028 && r <= 0x202f) || (r >= 0x205f && r <= 0x206f)) return false;
  if (r == 0x3000 || r == 0xfeff || (r >= 0xfff9 && r <= 0xfffb)) return false;
  if ((r >= 0xe000 && r <= 0xf8ff) || r >= 0xf0000 || (r >= 0xe0000 && r <= 0xe007f)) return false;
  if ((r >= 0xfdd0 && r <= 0xfdef) || (r & 0xfffe) == 0xfffe) return false;
  return true;
}

// What quote() leaves as it stands between its quotation marks: a character
// that prints, but the quotation mark and the backslash.
constexpr bool standsForItself(char32_t r) { return r != '"' && r != '\\' && printable(r); }

void appendEscapedRune(std::string& out, char32_t r) {
  if (standsForItself(r)) {
    appendUtf8(out, r);
    return;
  }
  switch (r) {
    case '"':
    case '\\':
      out.push_back('\\');
      out.push_back(static_cast<char>(r));
      return;
    case '\a': out += "\\a"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    case '\v': out += "\\v"; return;
    default: break;
  }
  if (r < 0x20 || r == 0x7f) {
    out += "\\x";
    appendHex(out, r, 2);
  } else if (r < 0x10000) {
    out += "\\u";
    appendHex(out, r, 4);
  } else {
    out += "\\U";
    appendHex(out, r, 8);
  }
}

// The bytes that stand for themselves on their own: the ASCII characters
// that do. A table: every entry of a printed whitelist is checked, and the
// comparisons made a typical run 2 % dearer than the lookup.
constexpr std::array<bool, 256> kByteAsItself = [] {
  std::array<bool, 256> asItself{};
  for (char32_t c = 0; c < 0x80; ++c) asItself[c] = standsForItself(c);
  return asItself;
}();

}  // namespace

bool quotesAsItself(std::string_view text) {
  const auto asItself = [](char c) { return kByteAsItself[static_cast<unsigned char>(c)]; };
  // Plain ASCII, as every real package name is, is passed over first.
  size_t i = static_cast<size_t>(std::find_if_not(text.begin(), text.end(), asItself) - text.begin());
  while (i < text.size()) {
    if (asItself(text[i])) {
      ++i;
      continue;
    }
    if (static_cast<unsigned char>(text[i]) < 0x80) return false;
    const Utf8Char c = decodeUtf8(text, i);
    if (!c.valid || !standsForItself(c.rune)) return false;
    i += c.length;
  }
  return true;
}

std::string quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  size_t i = 0;
  while (i < text.size()) {
    Utf8Char c = decodeUtf8(text, i);
    if (c.valid) {
      appendEscapedRune(out, c.rune);
    } else {
      out += "\\x";
      appendHex(out, static_cast<unsigned char>(text[i]), 2);
    }
    i += c.length;
  }
  out.push_back('"');
  return out;
}

std::string quoteByte(unsigned char byte) {
  if (byte == '\'') return "'\\''";
  if (byte == '"') return "'\"'";
  std::string out = "'";
  appendEscapedRune(out, byte);
  out.push_back('\'');
  return out;
}

}  // namespace slx
