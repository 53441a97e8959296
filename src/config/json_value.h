#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace slx::json {

struct Member;

// An arbitrary JSON value as the host module's free-form lists hold it.
// Objects keep one member per key, sorted by the key's bytes.
struct Value {
  enum class Kind : std::uint8_t { Null, Bool, Number, Text, List, Object };

  Kind kind = Kind::Null;
  bool boolean = false;
  double number = 0;
  std::string text;
  std::vector<Value> items;     // List
  std::vector<Member> members;  // Object

  Value() = default;
  Value(Value&&) noexcept = default;
  Value& operator=(Value&&) noexcept = default;
  Value(const Value&);
  Value& operator=(const Value&);
  // Nesting may be 10000 deep; tearing down must not recurse that far. Most
  // values have no children and cost no call.
  ~Value();

 private:
  void releaseChildren();
};

struct Member {
  std::string key;
  Value value;
};

// Defined once Member is complete: the member vector's destructor needs it
// (clang's standard library checks, GCC's doesn't).
inline Value::~Value() {
  if (!items.empty() || !members.empty()) releaseChildren();
}

// Deep equality; numbers compare by their bits, so -0 differs from 0.
bool operator==(const Value& a, const Value& b);

}  // namespace slx::json
