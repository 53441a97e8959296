#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace slx::json {

struct Value;
struct Member;

using List = std::vector<Value>;
// In the order written; of a key written twice the last member counts.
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
  // Destruction works level by level with a list of its own instead of
  // calling itself for every level: a value may nest as deep as the reader
  // allows, too deep for the machine stack (in the sanitizer build's larger
  // frames first). A value that holds no values needs none of that.
  ~Value();

  Data data;

 private:
  void destroyChildren();
};

struct Member {
  std::string key;  // unescaped
  Value value;
  // As written, from the key's opening quotation mark to the value's end;
  // empty for a member made other than by the parser.
  std::string_view text = {};
};

inline Value::~Value() {
  if (std::holds_alternative<List>(data) || std::holds_alternative<Object>(data)) destroyChildren();
}

}  // namespace slx::json
