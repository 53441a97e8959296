#include "json/reader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

#include "json/number.h"
#include "platform/quote.h"
#include "platform/utf8.h"

namespace slx::json {
namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Bytes that stand for themselves inside a string and need no closer look.
constexpr std::array<bool, 256> kPlainInString = [] {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x80; ++c) plain[c] = c != '"' && c != '\\';
  return plain;
}();

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// What becomes of the value being read.
enum class Target : std::uint8_t {
  Skip,         // checked for syntax only
  Record,       // the top-level object
  Text,         // a record member of type text
  Bool,         // a record member of type truth value
  TextList,     // a record member of type list of text
  ValueList,    // a record member of type list of arbitrary values
  TextElement,  // an element of a list of text
  Value,        // an arbitrary value, at any depth inside a list of values
};

Target memberTarget(const Field& field) {
  switch (field.target.index()) {
    case 0: return Target::Text;
    case 1: return Target::Bool;
    case 2: return Target::TextList;
    default: return Target::ValueList;
  }
}

const char* typeName(Target t) {
  switch (t) {
    case Target::Record: return "object";
    case Target::Text:
    case Target::TextElement: return "text";
    case Target::Bool: return "truth value";
    case Target::TextList: return "list of text";
    case Target::ValueList: return "list of values";
    default: return "number";
  }
}

// Appends the JSON text [from, to) with the white space outside strings
// removed.
void appendCompact(std::string& out, const char* from, const char* to) {
  bool inString = false;
  for (const char* p = from; p < to; ++p) {
    const char c = *p;
    if (inString) {
      out.push_back(c);
      if (c == '\\') {
        out.push_back(*++p);  // the escaped byte can't end the string
      } else if (c == '"') {
        inString = false;
      }
    } else if (!isSpace(c)) {
      out.push_back(c);
      inString = c == '"';
    }
  }
}

// The order in which the members `first[0..n)` are written: sorted by key,
// equal keys in text order, only the last of equal keys kept. Sorting
// positions rather than members moves each member once, into its place.
void memberOrder(const Member* first, size_t n, std::vector<std::uint32_t>& order) {
  order.resize(n);
  for (size_t i = 0; i < n; ++i) order[i] = static_cast<std::uint32_t>(i);
  auto before = [first](std::uint32_t a, std::uint32_t b) { return first[a].key < first[b].key; };
  if (n <= 16) {
    // Objects are small: a stable insertion sort, without the scratch
    // buffer a library merge sort allocates for every call.
    for (size_t i = 1; i < n; ++i) {
      const std::uint32_t moving = order[i];
      size_t hole = i;
      for (; hole > 0 && before(moving, order[hole - 1]); --hole) order[hole] = order[hole - 1];
      order[hole] = moving;
    }
  } else {
    std::stable_sort(order.begin(), order.end(), before);
  }
  size_t kept = 0;
  for (size_t i = 0; i < n; ++i) {
    if (i + 1 < n && first[order[i]].key == first[order[i + 1]].key) continue;
    order[kept++] = order[i];
  }
  order.resize(kept);
}

// Moves the elements from `from` on out of `pending` into a vector of their
// own, allocated once at its final size.
std::vector<Value> takeFrom(std::vector<Value>& pending, size_t from) {
  auto first = pending.begin() + static_cast<std::ptrdiff_t>(from);
  std::vector<Value> taken(std::make_move_iterator(first), std::make_move_iterator(pending.end()));
  pending.erase(first, pending.end());
  return taken;
}

// One pass over the text: checks the syntax of all of it and fills the record
// on the way. An explicit stack of open containers keeps the machine stack
// flat at any nesting depth.
class Reader {
 public:
  Reader(std::string_view text, std::string_view recordName, std::span<const Field> fields, std::string* unmatched)
      : p_(text.data()), end_(text.data() + text.size()),
        recordName_(recordName), fields_(fields), unmatched_(unmatched) {}

  std::optional<std::string> read();

 private:
  struct Frame {
    bool object;
    Target target;
    size_t start;  // where this container's elements begin in the pending list
  };
  enum class State { Value, ValueOrClose, Key, KeyOrClose, AfterValue };

  // The one way out on a syntax error: `failed_` stops the machine.
  bool syntax(char c, std::string_view where) {
    error_ = "invalid character " + quoteByte(static_cast<unsigned char>(c)) + " " + std::string(where);
    return false;
  }
  bool unexpectedEnd() {
    error_ = "unexpected end of JSON input";
    return false;
  }
  void mismatch(std::string_view found, Target t) {
    if (mismatch_) return;
    std::string place(recordName_);
    if (t != Target::Record) place.append(".").append(fields_[field_].key);
    mismatch_ = "cannot unmarshal " + std::string(found) + " into " + place + " of type " + typeName(t);
  }

  void skipSpace() {
    while (p_ < end_ && isSpace(*p_)) ++p_;
  }
  Target nextTarget() const;
  int findField(std::string_view name) const;

  bool openContainer(char c);
  void closeContainer();
  Value& slot();
  Value takeList(size_t from);
  Value takeObject(size_t from);
  void valueDone();

  bool readKey();
  bool readString(bool build);
  bool readEscape(bool build);
  bool readNumber();
  bool readLiteral();

  const char* p_;
  const char* end_;
  std::string_view recordName_;
  std::span<const Field> fields_;
  std::string* unmatched_;

  std::string error_;                 // syntax error
  std::optional<std::string> mismatch_;  // first type mismatch
  std::vector<Frame> stack_;

  int field_ = -1;                    // field of the current top-level member; -1: none
  const char* keyBegin_ = nullptr;    // span of that member's key, for carrying it over
  const char* keyEnd_ = nullptr;
  const char* memberValue_ = nullptr; // where that member's value begins

  std::string scratch_;               // the last string read, when it had to be unescaped
  std::string_view text_;             // the last string read (built), unescaped
  std::vector<std::string> texts_;    // the list of text being read
  // The finished elements and members of all arbitrary containers being
  // read, innermost last. A container takes its own at its end, so each of
  // them is allocated once at its final size.
  std::vector<Value> pendingValues_;
  std::vector<Member> pendingMembers_;
  std::vector<std::uint32_t> order_;  // scratch for sorting an object's members
  std::vector<Member> ordered_;       // scratch: an unsorted object's members in key order
};

Target Reader::nextTarget() const {
  // Once a mismatch is known the load fails; only the syntax still matters.
  if (mismatch_) return Target::Skip;
  if (stack_.empty()) return Target::Record;
  switch (stack_.back().target) {
    case Target::Record: return field_ < 0 ? Target::Skip : memberTarget(fields_[field_]);
    case Target::TextList: return Target::TextElement;
    case Target::ValueList:
    case Target::Value: return Target::Value;
    default: return Target::Skip;
  }
}

int Reader::findField(std::string_view name) const {
  for (size_t i = 0; i < fields_.size(); ++i)
    if (fields_[i].key == name) return static_cast<int>(i);
  for (size_t i = 0; i < fields_.size(); ++i)
    if (keyMatchesFolded(name, fields_[i].key)) return static_cast<int>(i);
  return -1;
}

bool Reader::openContainer(char c) {
  if (stack_.size() == kMaxDepth) return syntax(c, "exceeded max depth");
  const bool object = c == '{';
  const Target t = nextTarget();
  Target frame = Target::Skip;
  size_t start = 0;
  switch (t) {
    case Target::Record:
      if (object) frame = Target::Record;
      else mismatch("array", t);
      break;
    case Target::TextList:
      if (object) {
        mismatch("object", t);
      } else {
        texts_.clear();
        frame = t;
      }
      break;
    case Target::ValueList:
      if (object) {
        mismatch("object", t);
      } else {
        start = pendingValues_.size();
        frame = t;
      }
      break;
    case Target::Value:
      start = object ? pendingMembers_.size() : pendingValues_.size();
      frame = t;
      break;
    case Target::Text:
    case Target::Bool:
    case Target::TextElement: mismatch(object ? "object" : "array", t); break;
    case Target::Skip: break;
  }
  stack_.push_back({object, frame, start});
  ++p_;
  return true;
}

void Reader::closeContainer() {
  const Frame frame = stack_.back();
  stack_.pop_back();
  ++p_;
  switch (frame.target) {
    case Target::TextList:
      *std::get<TextList*>(fields_[field_].target) = std::exchange(texts_, {});
      break;
    case Target::ValueList:
      *std::get<ValueList*>(fields_[field_].target) =
          takeFrom(pendingValues_, frame.start);
      break;
    case Target::Value: {
      Value container = frame.object ? takeObject(frame.start) : takeList(frame.start);
      slot() = std::move(container);
      break;
    }
    default: break;
  }
  valueDone();
}

// The list that closes: its elements, from `from` on in the pending list.
Value Reader::takeList(size_t from) {
  Value list = Value::ofList(pendingValues_.data() + from, pendingValues_.size() - from);
  pendingValues_.erase(pendingValues_.begin() + static_cast<std::ptrdiff_t>(from), pendingValues_.end());
  return list;
}

// The object that closes: its members, from `from` on in the pending list,
// sorted by key and with the last of equal keys kept.
Value Reader::takeObject(size_t from) {
  Member* first = pendingMembers_.data() + from;
  const size_t n = pendingMembers_.size() - from;
  bool sortedUnique = true;
  for (size_t i = 1; i < n && sortedUnique; ++i) sortedUnique = first[i - 1].key < first[i].key;
  Value object;
  if (sortedUnique) {
    object = Value::ofObject(first, n);
  } else {
    memberOrder(first, n, order_);
    ordered_.clear();
    ordered_.reserve(order_.size());
    for (const std::uint32_t i : order_) ordered_.push_back(std::move(first[i]));
    object = Value::ofObject(ordered_.data(), ordered_.size());
    ordered_.clear();
  }
  pendingMembers_.erase(pendingMembers_.begin() + static_cast<std::ptrdiff_t>(from), pendingMembers_.end());
  return object;
}

// Where the next arbitrary value goes: the value of the member just named,
// or a new element of the list being read.
Value& Reader::slot() {
  if (stack_.back().object) return pendingMembers_.back().value;
  return pendingValues_.emplace_back();
}

void Reader::valueDone() {
  if (unmatched_ == nullptr || stack_.size() != 1 || stack_[0].target != Target::Record || field_ >= 0) return;
  if (!unmatched_->empty()) unmatched_->push_back(',');
  unmatched_->append(keyBegin_, keyEnd_);
  unmatched_->push_back(':');
  appendCompact(*unmatched_, memberValue_, p_);
}

bool Reader::readEscape(bool build) {
  ++p_;  // the backslash
  if (p_ == end_) return unexpectedEnd();
  const char c = *p_++;
  char plain = 0;
  switch (c) {
    case '"': case '\\': case '/': plain = c; break;
    case 'b': plain = '\b'; break;
    case 'f': plain = '\f'; break;
    case 'n': plain = '\n'; break;
    case 'r': plain = '\r'; break;
    case 't': plain = '\t'; break;
    case 'u': break;
    default: return syntax(c, "in string escape code");
  }
  if (c != 'u') {
    if (build) scratch_.push_back(plain);
    return true;
  }
  char32_t unit = 0;
  for (int i = 0; i < 4; ++i, ++p_) {
    if (p_ == end_) return unexpectedEnd();
    const int h = hexValue(*p_);
    if (h < 0) return syntax(*p_, "in \\u hexadecimal character escape");
    unit = unit << 4 | static_cast<char32_t>(h);
  }
  if (!build) return true;
  if (unit >= 0xd800 && unit <= 0xdbff) {
    // A high surrogate makes one character with a low surrogate escape right
    // after it; anything else leaves it a lone surrogate.
    char32_t low = 0;
    bool pair = end_ - p_ >= 6 && p_[0] == '\\' && p_[1] == 'u';
    for (int i = 2; pair && i < 6; ++i) {
      const int h = hexValue(p_[i]);
      pair = h >= 0;
      low = low << 4 | static_cast<char32_t>(h < 0 ? 0 : h);
    }
    if (pair && low >= 0xdc00 && low <= 0xdfff) {
      p_ += 6;
      appendUtf8(scratch_, 0x10000 + ((unit - 0xd800) << 10) + (low - 0xdc00));
      return true;
    }
    scratch_.append(kReplacement);
    return true;
  }
  if (unit >= 0xdc00 && unit <= 0xdfff) {
    scratch_.append(kReplacement);
    return true;
  }
  appendUtf8(scratch_, unit);
  return true;
}

bool Reader::readString(bool build) {
  ++p_;  // the opening quotation mark
  const char* start = p_;
  const char* run = p_;
  // Most strings stand as they are read: their text is then taken straight
  // from the input. At the first escape or invalid byte scratch_ takes over.
  bool copied = false;
  auto flush = [&] {
    if (!build) return;
    if (!copied) {
      scratch_.clear();
      copied = true;
    }
    scratch_.append(run, p_);
  };
  for (;;) {
    if (p_ == end_) return unexpectedEnd();
    const auto c = static_cast<unsigned char>(*p_);
    if (kPlainInString[c]) {
      ++p_;
      continue;
    }
    if (c == '"') {
      if (build) {
        if (copied) {
          scratch_.append(run, p_);
          text_ = scratch_;
        } else {
          text_ = std::string_view(start, static_cast<size_t>(p_ - start));
        }
      }
      ++p_;
      return true;
    }
    if (c == '\\') {
      flush();
      if (!readEscape(build)) return false;
      run = p_;
      continue;
    }
    if (c < 0x20) return syntax(static_cast<char>(c), "in string literal");
    if (!build) {
      ++p_;
      continue;
    }
    const Utf8Char u = decodeUtf8(std::string_view(p_, static_cast<size_t>(end_ - p_)), 0);
    if (u.valid) {
      p_ += u.length;
      continue;
    }
    flush();
    scratch_.append(kReplacement);
    run = ++p_;
  }
}

bool Reader::readNumber() {
  const char* start = p_;
  auto digits = [&] {
    while (p_ < end_ && isDigit(*p_)) ++p_;
  };
  if (*p_ == '-') {
    ++p_;
    if (p_ == end_) return unexpectedEnd();
    if (!isDigit(*p_)) return syntax(*p_, "in numeric literal");
  }
  if (*p_ == '0') ++p_;
  else digits();
  if (p_ < end_ && *p_ == '.') {
    ++p_;
    if (p_ == end_) return unexpectedEnd();
    if (!isDigit(*p_)) return syntax(*p_, "after decimal point in numeric literal");
    digits();
  }
  if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
    ++p_;
    if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
    if (p_ == end_) return unexpectedEnd();
    if (!isDigit(*p_)) return syntax(*p_, "in exponent of numeric literal");
    digits();
  }
  const Target t = nextTarget();
  if (t == Target::Value) {
    const std::string_view literal(start, static_cast<size_t>(p_ - start));
    double number = 0;
    if (!parseNumber(literal, &number)) {
      mismatch("number " + std::string(literal), t);
      return true;
    }
    slot() = Value::ofNumber(number);
  } else if (t != Target::Skip) {
    mismatch("number", t);
  }
  return true;
}

bool Reader::readLiteral() {
  const char first = *p_;
  const std::string_view word = first == 't' ? "true" : first == 'f' ? "false" : "null";
  for (size_t i = 1; i < word.size(); ++i) {
    ++p_;
    if (p_ == end_) return unexpectedEnd();
    if (*p_ != word[i]) {
      return syntax(*p_, "in literal " + std::string(word) + " (expecting " + quoteByte(static_cast<unsigned char>(word[i])) + ")");
    }
  }
  ++p_;
  const Target t = nextTarget();
  if (first == 'n') {
    switch (t) {
      case Target::TextList: std::get<TextList*>(fields_[field_].target)->reset(); break;
      case Target::ValueList: std::get<ValueList*>(fields_[field_].target)->reset(); break;
      case Target::TextElement: texts_.emplace_back(); break;
      case Target::Value: slot(); break;
      default: break;  // a text or truth value keeps what it holds; a record stays fresh
    }
    return true;
  }
  const bool truth = first == 't';
  if (t == Target::Bool) {
    *std::get<bool*>(fields_[field_].target) = truth;
  } else if (t == Target::Value) {
    slot() = Value::ofBool(truth);
  } else if (t != Target::Skip) {
    mismatch("bool", t);
  }
  return true;
}

bool Reader::readKey() {
  const Target owner = stack_.back().target;
  const char* start = p_;
  if (!readString(owner == Target::Record || owner == Target::Value)) return false;
  if (owner == Target::Record) {
    field_ = findField(text_);
    keyBegin_ = start;
    keyEnd_ = p_;
  } else if (owner == Target::Value) {
    pendingMembers_.emplace_back().key.assign(text_);
  }
  skipSpace();
  if (p_ == end_) return unexpectedEnd();
  if (*p_ != ':') return syntax(*p_, "after object key");
  ++p_;
  return true;
}

std::optional<std::string> Reader::read() {
  State state = State::Value;
  for (;;) {
    switch (state) {
      case State::Value:
      case State::ValueOrClose: {
        skipSpace();
        if (p_ == end_) return (unexpectedEnd(), error_);
        const char c = *p_;
        if (state == State::ValueOrClose && c == ']') {
          closeContainer();
          state = State::AfterValue;
          break;
        }
        if (stack_.size() == 1) memberValue_ = p_;
        bool ok = true;
        if (c == '{' || c == '[') {
          ok = openContainer(c);
          state = c == '{' ? State::KeyOrClose : State::ValueOrClose;
          if (!ok) return error_;
          break;
        }
        if (c == '"') {
          const Target t = nextTarget();
          ok = readString(t == Target::Text || t == Target::TextElement || t == Target::Value);
          if (ok) {
            switch (t) {
              case Target::Text: std::get<std::string*>(fields_[field_].target)->assign(text_); break;
              case Target::TextElement: texts_.emplace_back(text_); break;
              case Target::Value: slot() = Value::ofText(text_); break;
              case Target::Skip: break;
              default: mismatch("string", t); break;
            }
          }
        } else if (c == '-' || isDigit(c)) {
          ok = readNumber();
        } else if (c == 't' || c == 'f' || c == 'n') {
          ok = readLiteral();
        } else {
          ok = syntax(c, "looking for beginning of value");
        }
        if (!ok) return error_;
        valueDone();
        state = State::AfterValue;
        break;
      }
      case State::Key:
      case State::KeyOrClose: {
        skipSpace();
        if (p_ == end_) return (unexpectedEnd(), error_);
        if (state == State::KeyOrClose && *p_ == '}') {
          closeContainer();
          state = State::AfterValue;
          break;
        }
        if (*p_ != '"') return (syntax(*p_, "looking for beginning of object key string"), error_);
        if (!readKey()) return error_;
        state = State::Value;
        break;
      }
      case State::AfterValue: {
        skipSpace();
        if (stack_.empty()) {
          if (p_ != end_) return (syntax(*p_, "after top-level value"), error_);
          return mismatch_;
        }
        if (p_ == end_) return (unexpectedEnd(), error_);
        const char c = *p_;
        const bool object = stack_.back().object;
        if (c == ',') {
          ++p_;
          state = object ? State::Key : State::Value;
        } else if (c == (object ? '}' : ']')) {
          closeContainer();
        } else {
          return (syntax(c, object ? "after object key:value pair" : "after array element"), error_);
        }
        break;
      }
    }
  }
}

}  // namespace

std::optional<std::string> readRecord(std::string_view text, std::string_view recordName,
                                      std::span<const Field> fields, std::string* unmatched) {
  std::string carried;
  Reader reader(text, recordName, fields, unmatched ? &carried : nullptr);
  std::optional<std::string> failure = reader.read();
  if (!failure && unmatched) *unmatched = std::move(carried);
  return failure;
}

bool keyMatchesFolded(std::string_view name, std::string_view key) {
  auto lower = [](char32_t c) -> char32_t { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
  size_t i = 0;
  for (const char k : key) {
    if (i == name.size()) return false;
    const Utf8Char u = decodeUtf8(name, i);
    i += u.length;
    char32_t folded = lower(u.rune);
    if (u.rune == 0x212a) folded = 'k';  // KELVIN SIGN
    if (u.rune == 0x017f) folded = 's';  // LATIN SMALL LETTER LONG S
    if (folded != lower(static_cast<unsigned char>(k))) return false;
  }
  return i == name.size();
}

}  // namespace slx::json
