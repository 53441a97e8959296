#pragma once

#include <string>
#include <string_view>

namespace slx {

// The SHA-256 digest of the bytes, as 64 lower-case hexadecimal digits. It
// names a version of a file: two reads that give the same digest read the
// same bytes.
std::string sha256Hex(std::string_view bytes);

}  // namespace slx
