#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "json/value.h"

namespace slx::json {

// A list is absent (JSON null) or present (a JSON array, maybe empty); the
// difference survives a load and a save.
using TextList = std::optional<std::vector<std::string>>;
using ValueList = std::optional<std::vector<Value>>;

// One member of a record as the reader and writer see it: its key and a
// pointer to where its value lives. Const fields are for writing.
template <bool Const>
struct BasicField {
  template <class T>
  using Ptr = std::conditional_t<Const, const T*, T*>;
  std::string_view key;
  std::variant<Ptr<std::string>, Ptr<bool>, Ptr<TextList>, Ptr<ValueList>> target;
};
using Field = BasicField<false>;
using ConstField = BasicField<true>;

}  // namespace slx::json
