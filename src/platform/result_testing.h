#pragma once

#include <optional>
#include <string>

#include "platform/result.h"

namespace slx {

// What a test compares a result by: the words of what went wrong, or
// nothing when it went well.
template <class T>
std::optional<std::string> words(const Result<T>& result) {
  if (result) return std::nullopt;
  return result.error().what;
}

}  // namespace slx
