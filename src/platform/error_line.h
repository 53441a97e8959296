#pragma once

#include <string>
#include <string_view>

#include "platform/result.h"

namespace slx {

// The system's description of an error number, first letter in lower case:
// "no such file or directory".
std::string describeError(int err);

// "<op> <path>: <description>", the one way this tool reports a failed file
// operation, e.g. "open /data/system/packages.list: permission denied".
std::string errorLine(std::string_view op, std::string_view path, int err);

// The same line for a fault that has no error number of its own:
// "read <path>: not a regular file".
std::string errorLine(std::string_view op, std::string_view path, std::string_view description);

// The failure of a system call on `path`: its error line, and `err` as its
// kind.
Error fileError(std::string_view op, std::string_view path, int err);

}  // namespace slx
