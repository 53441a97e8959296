#include "json/value.h"

#include <bit>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace slx::json {
namespace {

// Moves the elements or member values of `v` onto `work`, leaving its list or
// object empty.
void moveChildren(Value& v, std::vector<Value>& work) {
  if (auto* list = std::get_if<List>(&v.data)) {
    for (Value& item : *list) work.push_back(std::move(item));
    list->clear();
  } else if (auto* object = std::get_if<Object>(&v.data)) {
    for (Member& member : *object) work.push_back(std::move(member.value));
    object->clear();
  }
}

}  // namespace

Value::Value(Data d) : data(std::move(d)) {}

Value::~Value() {
  // Children are moved out onto the list before their parent dies, so every
  // value that dies here has no children left: no destructor runs another
  // more than one level deep, however deep the value nests.
  std::vector<Value> work;
  moveChildren(*this, work);
  while (!work.empty()) {
    Value last = std::move(work.back());
    work.pop_back();
    moveChildren(last, work);
  }
}

Value::Value(const Value& other) {
  // Pairs of a value to copy and the null value it is copied into. A list or
  // object is made at its full size with null values first, which its
  // children's pairs then fill; the places stay put, as nothing grows after.
  std::vector<std::pair<const Value*, Value*>> work{{&other, this}};
  while (!work.empty()) {
    const Value* from = work.back().first;
    Value* to = work.back().second;
    work.pop_back();
    std::visit(
        [&work, to](const auto& original) {
          using T = std::decay_t<decltype(original)>;
          if constexpr (std::is_same_v<T, List>) {
            List& copy = to->data.emplace<List>(original.size());
            for (size_t i = 0; i < original.size(); ++i) work.emplace_back(&original[i], &copy[i]);
          } else if constexpr (std::is_same_v<T, Object>) {
            Object& copy = to->data.emplace<Object>();
            copy.reserve(original.size());
            for (const Member& member : original) copy.push_back(Member{member.key, Value()});
            for (size_t i = 0; i < original.size(); ++i) work.emplace_back(&original[i].value, &copy[i].value);
          } else {
            to->data.emplace<T>(original);
          }
        },
        from->data);
  }
}

bool operator==(const Value& a, const Value& b) {
  // Level by level, like the copy.
  std::vector<std::pair<const Value*, const Value*>> work{{&a, &b}};
  while (!work.empty()) {
    const Value* x = work.back().first;
    const Value* y = work.back().second;
    work.pop_back();
    if (x->data.index() != y->data.index()) return false;
    const bool same = std::visit(
        [&work, y](const auto& mine) {
          using T = std::decay_t<decltype(mine)>;
          const T& theirs = std::get<T>(y->data);
          if constexpr (std::is_same_v<T, double>) {
            return std::bit_cast<std::uint64_t>(mine) == std::bit_cast<std::uint64_t>(theirs);
          } else if constexpr (std::is_same_v<T, List>) {
            if (mine.size() != theirs.size()) return false;
            for (size_t i = 0; i < mine.size(); ++i) work.emplace_back(&mine[i], &theirs[i]);
            return true;
          } else if constexpr (std::is_same_v<T, Object>) {
            if (mine.size() != theirs.size()) return false;
            for (size_t i = 0; i < mine.size(); ++i) {
              if (mine[i].key != theirs[i].key) return false;
              work.emplace_back(&mine[i].value, &theirs[i].value);
            }
            return true;
          } else {
            return mine == theirs;
          }
        },
        x->data);
    if (!same) return false;
  }
  return true;
}

}  // namespace slx::json
