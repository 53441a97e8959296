#pragma once

#include <cstddef>
#include <string>

#include "platform/result.h"

namespace slx {

// `bytes` bytes from the kernel's random source (getrandom), as lower-case
// hexadecimal digits: a name no other process can guess. What went wrong
// when the kernel gives none: "getrandom: ...".
Result<std::string> randomHex(size_t bytes);

}  // namespace slx
