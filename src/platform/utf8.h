#pragma once

#include <string>
#include <string_view>

namespace slx {

struct Utf8Char {
  char32_t rune;   // U+FFFD when !valid
  size_t length;   // bytes taken: 1 for an invalid byte
  bool valid;
};

// Decodes the character that starts at text[at] (at < text.size()). A byte
// that doesn't begin a complete, shortest-form, non-surrogate sequence is
// invalid on its own and takes exactly one byte.
inline Utf8Char decodeUtf8(std::string_view text, size_t at) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char b0 = byte(at);
  const size_t left = text.size() - at;
  const Utf8Char bad{0xfffd, 1, false};
  if (b0 < 0x80) return {b0, 1, true};
  auto cont = [&](size_t i, unsigned char lo = 0x80, unsigned char hi = 0xbf) {
    return i < left && byte(at + i) >= lo && byte(at + i) <= hi;
  };
  if (b0 >= 0xc2 && b0 <= 0xdf) {
    if (!cont(1)) return bad;
    return {static_cast<char32_t>(((b0 & 0x1f) << 6) | (byte(at + 1) & 0x3f)), 2, true};
  }
  if (b0 >= 0xe0 && b0 <= 0xef) {
    const unsigned char lo = b0 == 0xe0 ? 0xa0 : 0x80;
    const unsigned char hi = b0 == 0xed ? 0x9f : 0xbf;
    if (!cont(1, lo, hi) || !cont(2)) return bad;
    return {static_cast<char32_t>(((b0 & 0x0f) << 12) | ((byte(at + 1) & 0x3f) << 6) | (byte(at + 2) & 0x3f)), 3,
            true};
  }
  if (b0 >= 0xf0 && b0 <= 0xf4) {
    const unsigned char lo = b0 == 0xf0 ? 0x90 : 0x80;
    const unsigned char hi = b0 == 0xf4 ? 0x8f : 0xbf;
    if (!cont(1, lo, hi) || !cont(2) || !cont(3)) return bad;
    return {static_cast<char32_t>(((b0 & 0x07) << 18) | ((byte(at + 1) & 0x3f) << 12) | ((byte(at + 2) & 0x3f) << 6) |
                                  (byte(at + 3) & 0x3f)),
            4, true};
  }
  return bad;
}

inline void appendUtf8(std::string& out, char32_t r) {
  if (r < 0x80) {
    out.push_back(static_cast<char>(r));
  } else if (r < 0x800) {
    out.push_back(static_cast<char>(0xc0 | (r >> 6)));
    out.push_back(static_cast<char>(0x80 | (r & 0x3f)));
  } else if (r < 0x10000) {
    out.push_back(static_cast<char>(0xe0 | (r >> 12)));
    out.push_back(static_cast<char>(0x80 | ((r >> 6) & 0x3f)));
    out.push_back(static_cast<char>(0x80 | (r & 0x3f)));
  } else {
    out.push_back(static_cast<char>(0xf0 | (r >> 18)));
    out.push_back(static_cast<char>(0x80 | ((r >> 12) & 0x3f)));
    out.push_back(static_cast<char>(0x80 | ((r >> 6) & 0x3f)));
    out.push_back(static_cast<char>(0x80 | (r & 0x3f)));
  }
}

// Appends the last `digits` hexadecimal digits of `value`, in lower case, as
// the escapes of quoted and JSON texts write them.
inline void appendHex(std::string& out, char32_t value, int digits) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out.push_back(kHex[(value >> shift) & 0xf]);
}

}  // namespace slx
