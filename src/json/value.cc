#include "json/value.h"

#include <bit>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace slx::json {

// Takes values apart. A friend of Value: it frees the memory a value owns
// without running the destructors of children it has already emptied.
class Release {
 public:
  // Frees everything below `v` and leaves it null.
  static void all(Value& v, int depth);

 private:
  // Recursion this deep is cheap; only deeper nesting takes the work list,
  // whose moves would otherwise cost more than the values themselves.
  static constexpr int kRecursionLimit = 64;

  static void child(Value& c, int depth) {
    if (!c.ownsMemory()) return;
    if (depth < kRecursionLimit) all(c, depth + 1);
    else flat(c);
  }
  // Frees `v`'s own block once its children own nothing, and leaves it null.
  static void shallow(Value& v);
  // The same as all(), with a work list instead of recursion.
  static void flat(Value& v);
};

void Release::shallow(Value& v) {
  switch (v.kind_) {
    case Value::Kind::Text:
      if (v.size_ > Value::kInPlace) delete[] v.word_.text;
      break;
    case Value::Kind::List:
      if (v.size_ > 0) ::operator delete(v.word_.items);
      break;
    case Value::Kind::Object:
      if (v.size_ > 0) {
        for (size_t i = 0; i < v.size_; ++i) v.word_.members[i].~Member();
        ::operator delete(v.word_.members);
      }
      break;
    default: break;
  }
  v.kind_ = Value::Kind::Null;
  v.size_ = 0;
}

void Release::all(Value& v, int depth) {
  if (v.kind_ == Value::Kind::List)
    for (size_t i = 0; i < v.size_; ++i) child(v.word_.items[i], depth);
  else if (v.kind_ == Value::Kind::Object)
    for (size_t i = 0; i < v.size_; ++i) child(v.word_.members[i].value, depth);
  shallow(v);
}

void Release::flat(Value& v) {
  std::vector<Value> work;
  work.push_back(std::move(v));
  while (!work.empty()) {
    Value current = std::move(work.back());
    work.pop_back();
    if (current.kind_ == Value::Kind::List) {
      for (size_t i = 0; i < current.size_; ++i)
        if (current.word_.items[i].ownsMemory()) work.push_back(std::move(current.word_.items[i]));
    } else if (current.kind_ == Value::Kind::Object) {
      for (size_t i = 0; i < current.size_; ++i)
        if (current.word_.members[i].value.ownsMemory()) work.push_back(std::move(current.word_.members[i].value));
    }
    shallow(current);
  }
}

void Value::release() { Release::all(*this, 0); }

Value Value::ofBool(bool truth) {
  Value v;
  v.kind_ = Kind::Bool;
  v.word_.truth = truth;
  return v;
}

Value Value::ofNumber(double number) {
  Value v;
  v.kind_ = Kind::Number;
  v.word_.number = number;
  return v;
}

Value Value::ofText(std::string_view text) {
  Value v;
  char* to = v.word_.chars;
  if (text.size() > kInPlace) to = v.word_.text = new char[text.size()];
  if (!text.empty()) std::memcpy(to, text.data(), text.size());
  v.kind_ = Kind::Text;
  v.size_ = text.size();
  return v;
}

namespace {

// A block of its own for n elements moved from `first` on (moves don't throw).
template <class T>
T* moveIntoBlock(T* first, size_t n) {
  auto* block = static_cast<T*>(::operator new(n * sizeof(T)));
  for (size_t i = 0; i < n; ++i) new (&block[i]) T(std::move(first[i]));
  return block;
}

}  // namespace

Value Value::ofList(Value* first, size_t n) {
  Value v;
  v.kind_ = Kind::List;
  if (n == 0) return v;
  v.word_.items = moveIntoBlock(first, n);
  v.size_ = n;
  return v;
}

Value Value::ofObject(Member* first, size_t n) {
  Value v;
  v.kind_ = Kind::Object;
  if (n == 0) return v;
  v.word_.members = moveIntoBlock(first, n);
  v.size_ = n;
  return v;
}

Value Value::ofObject(std::vector<Member> members) { return ofObject(members.data(), members.size()); }

Value::Value(const Value& other) {
  // A work list instead of recursion: the reader accepts 10000 levels, and a
  // recursive copy that deep can exhaust the stack (the sanitizer build's
  // larger frames do). Each container's block is filled with null values
  // before its children are queued, so every target is a valid value.
  std::vector<std::pair<const Value*, Value*>> work{{&other, this}};
  try {
    copyFrom(work);
  } catch (...) {
    // Every value reached so far is whole (containers filled with nulls
    // first), so this one can be taken apart like any other.
    if (ownsMemory()) release();
    throw;
  }
}

void Value::copyFrom(std::vector<std::pair<const Value*, Value*>>& work) {
  while (!work.empty()) {
    const auto [from, to] = work.back();
    work.pop_back();
    switch (from->kind_) {
      case Kind::Text: *to = ofText(from->text()); break;
      case Kind::List: {
        to->kind_ = Kind::List;
        if (from->size_ == 0) break;
        auto* items = static_cast<Value*>(::operator new(from->size_ * sizeof(Value)));
        for (size_t i = 0; i < from->size_; ++i) new (&items[i]) Value();
        to->word_.items = items;
        to->size_ = from->size_;
        for (size_t i = 0; i < from->size_; ++i) work.emplace_back(&from->word_.items[i], &items[i]);
        break;
      }
      case Kind::Object: {
        to->kind_ = Kind::Object;
        if (from->size_ == 0) break;
        auto* members = static_cast<Member*>(::operator new(from->size_ * sizeof(Member)));
        size_t built = 0;
        try {
          for (; built < from->size_; ++built) new (&members[built]) Member{from->word_.members[built].key, Value()};
        } catch (...) {
          for (size_t i = 0; i < built; ++i) members[i].~Member();
          ::operator delete(members);
          throw;
        }
        to->word_.members = members;
        to->size_ = from->size_;
        for (size_t i = 0; i < from->size_; ++i) work.emplace_back(&from->word_.members[i].value, &members[i].value);
        break;
      }
      default:
        to->kind_ = from->kind_;
        to->word_ = from->word_;
        break;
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
    if (x->kind() != y->kind()) return false;
    switch (x->kind()) {
      case Value::Kind::Null: break;
      case Value::Kind::Bool:
        if (x->boolean() != y->boolean()) return false;
        break;
      case Value::Kind::Number:
        if (std::bit_cast<std::uint64_t>(x->number()) != std::bit_cast<std::uint64_t>(y->number())) return false;
        break;
      case Value::Kind::Text:
        if (x->text() != y->text()) return false;
        break;
      case Value::Kind::List:
        if (x->items().size() != y->items().size()) return false;
        for (size_t i = 0; i < x->items().size(); ++i) work.emplace_back(&x->items()[i], &y->items()[i]);
        break;
      case Value::Kind::Object:
        if (x->members().size() != y->members().size()) return false;
        for (size_t i = 0; i < x->members().size(); ++i) {
          if (x->members()[i].key != y->members()[i].key) return false;
          work.emplace_back(&x->members()[i].value, &y->members()[i].value);
        }
        break;
    }
  }
  return true;
}

}  // namespace slx::json
