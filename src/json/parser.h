#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"
#include "platform/result.h"

namespace slx::json {

// Arrays and objects nest at most this deep.
inline constexpr size_t kMaxDepth = 10000;

// The white space JSON allows around its tokens.
constexpr bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A JSON text as parsed: its value, with every object's members in the order
// written, duplicates and all, each with the text it was written as.
struct Document {
  Value value;
  // Every number literal too large for a double, in text order; the value
  // holds an infinity in its place.
  std::vector<std::string_view> tooLarge;
};

// Why a JSON text was not taken: its syntax, or a value that doesn't fit the
// record it was read into.
enum class Reason { Syntax, Mismatch };

// Parses the whole of `text` into *doc, a fresh one. Returns the syntax error
// (then *doc holds only what came before it), or nothing. A number too large
// for a double is no syntax error. The views in *doc point into `text`.
Result<void> parse(std::string_view text, Document* doc);

}  // namespace slx::json
