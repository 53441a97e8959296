#pragma once

#include <cstddef>
#include <string>

#include "platform/failure.h"

namespace slx {

// `bytes` bytes from the kernel's random source (getrandom), as lower-case
// hexadecimal digits into *hex: a name no other process can guess. Returns
// what went wrong when the kernel gives none ("getrandom: ...").
Failure randomHex(size_t bytes, std::string* hex);

}  // namespace slx
