#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace slx::json {

struct Member;

// An arbitrary JSON value as the host module's free-form lists hold it.
// Objects keep one member per key, sorted by the key's bytes.
//
// Settings files can hold hundreds of thousands of these, and the reader
// moves each one into its container when the container closes: a value is
// therefore 24 bytes, its kind, a count and one word (a truth value, a
// number, up to eight bytes of text in place, or a pointer to the text, the
// elements or the members, which it owns).
class Value {
 public:
  enum class Kind : std::uint8_t { Null, Bool, Number, Text, List, Object };

  Value() = default;  // null
  static Value ofBool(bool truth);
  static Value ofNumber(double number);
  static Value ofText(std::string_view text);
  // Moves the n values or members from `first` on into the new container.
  // Members must come sorted by key, one per key.
  static Value ofList(Value* first, size_t n);
  static Value ofObject(Member* first, size_t n);
  static Value ofList(std::vector<Value> items) { return ofList(items.data(), items.size()); }
  static Value ofObject(std::vector<Member> members);

  Value(Value&& other) noexcept : kind_(other.kind_), size_(other.size_), word_(other.word_) {
    other.kind_ = Kind::Null;
    other.size_ = 0;
  }
  Value& operator=(Value&& other) noexcept {
    if (this != &other) {
      Value old(std::move(*this));
      kind_ = other.kind_;
      size_ = other.size_;
      word_ = other.word_;
      other.kind_ = Kind::Null;
      other.size_ = 0;
    }
    return *this;
  }
  Value(const Value& other);
  Value& operator=(const Value& other);
  // Nesting may be 10000 deep; tearing down must not recurse that far. Most
  // values own nothing and cost no call.
  ~Value() {
    if (ownsMemory()) release();
  }

  // Each reads as empty (false, 0, no bytes, no elements) on a value of
  // another kind.
  Kind kind() const { return kind_; }
  bool boolean() const { return kind_ == Kind::Bool && word_.truth; }
  double number() const { return kind_ == Kind::Number ? word_.number : 0; }
  std::string_view text() const {
    if (kind_ != Kind::Text) return {};
    return {size_ <= kInPlace ? word_.chars : word_.text, size_};
  }
  std::span<const Value> items() const {
    return {kind_ == Kind::List ? word_.items : nullptr, kind_ == Kind::List ? size_ : 0};
  }
  std::span<const Member> members() const;

 private:
  friend class Release;
  static constexpr size_t kInPlace = sizeof(void*);

  bool ownsMemory() const {
    return (kind_ == Kind::Text && size_ > kInPlace) || ((kind_ == Kind::List || kind_ == Kind::Object) && size_ > 0);
  }
  void release();
  static void copyFrom(std::vector<std::pair<const Value*, Value*>>& work);

  Kind kind_ = Kind::Null;
  size_t size_ = 0;  // bytes of text, elements, members
  union Word {
    bool truth;
    double number;
    char chars[kInPlace];
    char* text;
    Value* items;
    Member* members;
  } word_{.number = 0};
};

struct Member {
  std::string key;
  Value value;
};

inline std::span<const Member> Value::members() const {
  return {kind_ == Kind::Object ? word_.members : nullptr, kind_ == Kind::Object ? size_ : 0};
}

// Deep equality; numbers compare by their bits, so -0 differs from 0.
bool operator==(const Value& a, const Value& b);

}  // namespace slx::json
