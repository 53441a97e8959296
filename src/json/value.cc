#include "json/value.h"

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

}  // namespace slx::json
