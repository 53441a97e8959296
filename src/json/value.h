#pragma once

#include <cstddef>
#include <string>
#include <variant>
#include <vector>

namespace slx::json {

struct Value;
struct Member;

using List = std::vector<Value>;
// Sorted by key bytes, one member per key.
using Object = std::vector<Member>;

// An arbitrary JSON value as the host module's free-form lists hold it: null,
// a truth value, a number, a text, a list or an object. Read it with
// std::visit, std::holds_alternative or std::get_if on `data`.
struct Value {
  using Data = std::variant<std::nullptr_t, bool, double, std::string, List, Object>;

  Value() = default;  // null
  explicit Value(Data d);
  Value(Value&&) noexcept = default;
  Value& operator=(Value&&) noexcept = default;
  // Copy and destruction work level by level with a list of their own instead
  // of calling themselves for every level: a value may nest as deep as the
  // reader allows, too deep for the machine stack (in the sanitizer build's
  // larger frames first).
  Value(const Value& other);
  Value& operator=(const Value&) = delete;
  ~Value();

  Data data;
};

struct Member {
  std::string key;
  Value value;
};

// Deep equality; numbers compare by their bits, so -0 differs from 0.
bool operator==(const Value& a, const Value& b);

}  // namespace slx::json
