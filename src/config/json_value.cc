#include "config/json_value.h"

#include <bit>
#include <vector>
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

Value::Value(const Value& other) : kind(other.kind), boolean(other.boolean), number(other.number), text(other.text) {
  // A work list instead of recursion: the reader accepts 10000 levels, and a
  // recursive copy that deep can exhaust the stack (the sanitizer build's
  // larger frames do). Each container is sized before its children are
  // queued, so the pointers on the list stay valid.
  std::vector<std::pair<const Value*, Value*>> work{{&other, this}};
  while (!work.empty()) {
    const auto [from, to] = work.back();
    work.pop_back();
    to->kind = from->kind;
    to->boolean = from->boolean;
    to->number = from->number;
    if (to != this) to->text = from->text;
    to->items.resize(from->items.size());
    for (size_t i = 0; i < from->items.size(); ++i) work.emplace_back(&from->items[i], &to->items[i]);
    to->members.resize(from->members.size());
    for (size_t i = 0; i < from->members.size(); ++i) {
      to->members[i].key = from->members[i].key;
      work.emplace_back(&from->members[i].value, &to->members[i].value);
    }
  }
}

Value& Value::operator=(const Value& other) {
  if (this != &other) {
    Value copy(other);
    *this = std::move(copy);
  }
  return *this;
}

bool operator==(const Value& a, const Value& b) {
  // Iterative for the same reason as the copy.
  std::vector<std::pair<const Value*, const Value*>> work{{&a, &b}};
  while (!work.empty()) {
    const auto [x, y] = work.back();
    work.pop_back();
    if (x->kind != y->kind) return false;
    switch (x->kind) {
      case Value::Kind::Null: break;
      case Value::Kind::Bool:
        if (x->boolean != y->boolean) return false;
        break;
      case Value::Kind::Number:
        if (std::bit_cast<std::uint64_t>(x->number) != std::bit_cast<std::uint64_t>(y->number)) return false;
        break;
      case Value::Kind::Text:
        if (x->text != y->text) return false;
        break;
      case Value::Kind::List:
        if (x->items.size() != y->items.size()) return false;
        for (size_t i = 0; i < x->items.size(); ++i) work.emplace_back(&x->items[i], &y->items[i]);
        break;
      case Value::Kind::Object:
        if (x->members.size() != y->members.size()) return false;
        for (size_t i = 0; i < x->members.size(); ++i) {
          if (x->members[i].key != y->members[i].key) return false;
          work.emplace_back(&x->members[i].value, &y->members[i].value);
        }
        break;
    }
  }
  return true;
}

}  // namespace slx::json
