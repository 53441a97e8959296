#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"
#include "platform/failure.h"

namespace slx::json {

// Arrays and objects nest at most this deep.
inline constexpr size_t kMaxDepth = 10000;

// One member of the top-level object. The views point into the parsed text.
struct TopMember {
  std::string key;         // unescaped
  std::string_view text;   // as written, from the key's opening quotation mark to the value's end
  Value value;
  // The first number literal in the value too large for a double (the value
  // holds an infinity in its place); empty when there is none.
  std::string_view tooLarge;
};

// A JSON text. Objects inside values are sorted as `Object` says; the
// top-level object is not: `value` holds an empty object and its members are
// in `members`, in file order, duplicates and all.
struct Document {
  Value value;
  std::vector<TopMember> members;
};

// Parses the whole of `text` into *doc, a fresh one. Returns the syntax error
// (then *doc holds only what came before it), or nothing. A number too large
// for a double is no syntax error.
Failure parse(std::string_view text, Document* doc);

}  // namespace slx::json
