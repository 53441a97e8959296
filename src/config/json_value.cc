#include "config/json_value.h"

#include <bit>
#include <utility>

namespace slx::json {
namespace {

bool hasChildren(const Value& v) { return !v.items.empty() || !v.members.empty(); }

// Moves every child of `from` onto `work`, leaving `from` shallow.
void moveChildren(Value& from, std::vector<Value>& work) {
  for (Value& item : from.items) work.push_back(std::move(item));
  for (Member& m : from.members) work.push_back(std::move(m.value));
  from.items.clear();
  from.members.clear();
}

// Empties every container below `v` without recursing: each one is moved
// onto a work list and taken apart there.
void releaseFlat(Value& v) {
  std::vector<Value> work;
  moveChildren(v, work);
  while (!work.empty()) {
    Value child = std::move(work.back());
    work.pop_back();
    moveChildren(child, work);
  }
}

// Recursion this deep is cheap; only deeper nesting takes the work list,
// whose moves would otherwise cost more than the values themselves.
constexpr int kRecursionLimit = 64;

// Empties the containers below `v` from the innermost outwards, so that the
// destructors the vectors then run find no children.
void release(Value& v, int depth) {
  auto releaseChild = [depth](Value& child) {
    if (!hasChildren(child)) return;
    if (depth < kRecursionLimit) release(child, depth + 1);
    else releaseFlat(child);
  };
  for (Value& item : v.items) releaseChild(item);
  for (Member& m : v.members) releaseChild(m.value);
  v.items.clear();
  v.members.clear();
}

}  // namespace

void Value::releaseChildren() { release(*this, 0); }

Value::Value(const Value& other)
    : kind(other.kind), boolean(other.boolean), number(other.number), text(other.text) {
  // Copies are made only of values read from a file, whose depth the reader
  // bounds; the recursion is as deep as the value.
  items = other.items;
  members = other.members;
}

Value& Value::operator=(const Value& other) {
  if (this != &other) {
    Value copy(other);
    *this = std::move(copy);
  }
  return *this;
}

bool operator==(const Value& a, const Value& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case Value::Kind::Null: return true;
    case Value::Kind::Bool: return a.boolean == b.boolean;
    case Value::Kind::Number: return std::bit_cast<std::uint64_t>(a.number) == std::bit_cast<std::uint64_t>(b.number);
    case Value::Kind::Text: return a.text == b.text;
    case Value::Kind::List: return a.items == b.items;
    case Value::Kind::Object:
      if (a.members.size() != b.members.size()) return false;
      for (size_t i = 0; i < a.members.size(); ++i)
        if (a.members[i].key != b.members[i].key || !(a.members[i].value == b.members[i].value)) return false;
      return true;
  }
  return false;
}

}  // namespace slx::json
