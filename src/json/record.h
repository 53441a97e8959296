#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "json/value.h"

namespace slx::json {

// A list is absent (JSON null) or present (a JSON array, maybe empty); the
// difference survives a load and a save.
using TextList = std::optional<std::vector<std::string>>;
using ValueList = std::optional<std::vector<Value>>;

// One member of a record as the reader and writer see it: its key and a
// pointer to where its value lives.
struct Field {
  std::string_view key;
  std::variant<std::string*, bool*, TextList*, ValueList*> target;
};

}  // namespace slx::json
