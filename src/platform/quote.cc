#include "platform/quote.h"

#include <algorithm>
#include <array>

#include "platform/utf8.h"

namespace slx {
namespace {

// Characters that a terminal shows as nothing or as something else: controls,
// separators other than the blank, invisible format characters, private use
// and noncharacters.
bool printable(char32_t r) {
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

void appendEscapedRune(std::string& out, char32_t r) {
  if (r == '"' || r == '\\') {
    out.push_back('\\');
    out.push_back(static_cast<char>(r));
    return;
  }
  if (printable(r)) {
    appendUtf8(out, r);
    return;
  }
  switch (r) {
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

// The ASCII characters that stand for themselves in quote(); every other
// byte is looked at more closely. A table rather than the comparisons: every
// entry of a printed whitelist is checked, and the comparisons made a
// typical run 2 % dearer than the lookup.
constexpr std::array<bool, 256> kAsciiAsItself = [] {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x7f; ++c) plain[c] = c != '"' && c != '\\';
  return plain;
}();

}  // namespace

bool quotesAsItself(std::string_view text) {
  const auto asItself = [](char c) { return kAsciiAsItself[static_cast<unsigned char>(c)]; };
  size_t i = static_cast<size_t>(std::find_if_not(text.begin(), text.end(), asItself) - text.begin());
  // Plain ASCII, as every real package name is, is passed over first; past
  // it, a character that prints is still left as it is.
  while (i < text.size()) {
    if (asItself(text[i])) {
      ++i;
      continue;
    }
    const Utf8Char c = decodeUtf8(text, i);
    if (!c.valid || c.rune < 0x80 || !printable(c.rune)) return false;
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
