#include "json/value.h"

#include <utility>

namespace slx::json {
namespace {

// Moves the elements or member values of `v` that are lists or objects onto
// `work`, then empties its list or object: the others hold no values and die
// in place.
void moveChildren(Value& v, std::vector<Value>& work) {
  const auto take = [&work](Value& child) {
    if (std::holds_alternative<List>(child.data) || std::holds_alternative<Object>(child.data))
      work.push_back(std::move(child));
  };
  if (auto* list = std::get_if<List>(&v.data)) {
    for (Value& item : *list) take(item);
    list->clear();
  } else if (auto* object = std::get_if<Object>(&v.data)) {
    for (Member& member : *object) take(member.value);
    object->clear();
  }
}

}  // namespace

Value::Value(Data d) : data(std::move(d)) {}

void Value::destroyChildren() {
  // Children that hold values are moved out onto the list before their
  // parent dies, so every value that dies here has no such children left: no
  // destructor runs another more than one level deep, however deep the value
  // nests.
  std::vector<Value> work;
  moveChildren(*this, work);
  while (!work.empty()) {
    Value last = std::move(work.back());
    work.pop_back();
    moveChildren(last, work);
  }
}

}  // namespace slx::json
