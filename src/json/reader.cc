#include "json/reader.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "json/number.h"
#include "platform/quote.h"
#include "platform/utf8.h"

namespace slx::json {
namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
// Inside a string: printable ASCII but the quotation mark and the backslash.
bool standsForItself(char c) { return c >= 0x20 && c < 0x7f && c != '"' && c != '\\'; }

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
  return std::visit(
      [](auto* member) {
        using T = std::remove_pointer_t<decltype(member)>;
        if constexpr (std::is_same_v<T, std::string>) {
          return Target::Text;
        } else if constexpr (std::is_same_v<T, bool>) {
          return Target::Bool;
        } else if constexpr (std::is_same_v<T, TextList>) {
          return Target::TextList;
        } else {
          static_assert(std::is_same_v<T, ValueList>);
          return Target::ValueList;
        }
      },
      field.target);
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

// Puts an object's members in key order, keeping only the last of equal keys.
void sortMembers(Object& members) {
  // Reversed first: of equal keys the stable sort then puts the last one
  // written first, the one that unique keeps.
  std::reverse(members.begin(), members.end());
  std::stable_sort(members.begin(), members.end(), [](const Member& a, const Member& b) { return a.key < b.key; });
  const auto sameKey = [](const Member& a, const Member& b) { return a.key == b.key; };
  members.erase(std::unique(members.begin(), members.end(), sameKey), members.end());
}

// One pass over the text: checks the syntax of all of it and fills the record
// on the way. A stack of the open arrays and objects, instead of recursion,
// keeps the machine stack flat at any nesting depth.
class Reader {
 public:
  Reader(std::string_view text, std::string_view recordName, std::span<const Field> fields,
         std::string* unknownMembers)
      : p_(text.data()), end_(text.data() + text.size()),
        recordName_(recordName), fields_(fields), unknownMembers_(unknownMembers) {}

  std::optional<std::string> read();

 private:
  // What the next token may be, after white space; right after an opening
  // bracket or brace (...OrClose) it may also be the matching close.
  enum class State { Value, ValueOrClose, Key, KeyOrClose, AfterValue, Done };
  struct Frame {
    bool object;
    Target target;  // Skip, Record, TextList, ValueList or Value
    Value built;    // for Value: the list or object read so far
  };

  // The steps of the machine, one for each state: each reads from p_ on and
  // sets the next state. They and everything they call return false on a
  // syntax error, which error_ then describes; that ends the read.
  bool valueStep(bool mayClose);
  bool keyStep(bool mayClose);
  bool afterValueStep();

  bool openContainer(char c);
  bool closeContainer();
  bool valueDone();
  bool readString(std::string& out);
  bool readEscape(std::string& out);
  char32_t lowSurrogateEscape() const;
  bool readStringValue();
  bool readNumber();
  bool digitFollows(std::string_view where);
  bool readLiteral();

  bool syntax(char c, std::string_view where);
  bool unexpectedEnd();
  // A type mismatch fails the read only at its end, unless a syntax error
  // comes first.
  void mismatch(std::string_view found, Target t);

  Target nextTarget() const;
  const Field* findField(std::string_view name) const;
  // The record member of the top-level member being read.
  template <class T>
  T& member() const {
    return *std::get<T*>(field_->target);
  }
  void put(Value value);
  void skipSpace() {
    while (p_ < end_ && isSpace(*p_)) ++p_;
  }

  const char* p_;
  const char* const end_;
  const std::string_view recordName_;
  const std::span<const Field> fields_;
  std::string* const unknownMembers_;

  State state_ = State::Value;
  std::vector<Frame> stack_;
  std::string error_;                    // the syntax error
  std::optional<std::string> mismatch_;  // the first type mismatch
  std::string text_;                     // the last string read, unescaped

  // The top-level member being read.
  const Field* field_ = nullptr;        // the record member it names; none: skipped
  std::string_view key_;                // its key as written, for writing it back
  const char* memberValue_ = nullptr;   // where its value begins
};

std::optional<std::string> Reader::read() {
  while (state_ != State::Done) {
    skipSpace();
    bool ok = false;
    switch (state_) {
      case State::Value: ok = valueStep(false); break;
      case State::ValueOrClose: ok = valueStep(true); break;
      case State::Key: ok = keyStep(false); break;
      case State::KeyOrClose: ok = keyStep(true); break;
      case State::AfterValue: ok = afterValueStep(); break;
      case State::Done: break;
    }
    if (!ok) return error_;
  }
  return mismatch_;
}

bool Reader::valueStep(bool mayClose) {
  if (p_ == end_) return unexpectedEnd();
  const char c = *p_;
  if (mayClose && c == ']') return closeContainer();
  if (stack_.size() == 1) memberValue_ = p_;
  if (c == '{' || c == '[') return openContainer(c);
  bool ok = false;
  if (c == '"') ok = readStringValue();
  else if (c == '-' || isDigit(c)) ok = readNumber();
  else if (c == 't' || c == 'f' || c == 'n') ok = readLiteral();
  else return syntax(c, "looking for beginning of value");
  return ok && valueDone();
}

bool Reader::keyStep(bool mayClose) {
  if (p_ == end_) return unexpectedEnd();
  if (mayClose && *p_ == '}') return closeContainer();
  if (*p_ != '"') return syntax(*p_, "looking for beginning of object key string");
  const char* start = p_;
  if (!readString(text_)) return false;
  Frame& frame = stack_.back();
  if (frame.target == Target::Record) {
    field_ = findField(text_);
    key_ = std::string_view(start, static_cast<size_t>(p_ - start));
  } else if (frame.target == Target::Value) {
    std::get<Object>(frame.built.data).push_back(Member{std::move(text_), Value()});
  }
  skipSpace();
  if (p_ == end_) return unexpectedEnd();
  if (*p_ != ':') return syntax(*p_, "after object key");
  ++p_;
  state_ = State::Value;
  return true;
}

bool Reader::afterValueStep() {
  if (stack_.empty()) {
    if (p_ != end_) return syntax(*p_, "after top-level value");
    state_ = State::Done;
    return true;
  }
  if (p_ == end_) return unexpectedEnd();
  const bool object = stack_.back().object;
  if (*p_ == ',') {
    ++p_;
    state_ = object ? State::Key : State::Value;
    return true;
  }
  if (*p_ == (object ? '}' : ']')) return closeContainer();
  return syntax(*p_, object ? "after object key:value pair" : "after array element");
}

bool Reader::openContainer(char c) {
  if (stack_.size() == kMaxDepth) return syntax(c, "exceeded max depth");
  ++p_;
  const bool object = c == '{';
  const Target t = nextTarget();
  Frame frame{object, Target::Skip, Value()};
  switch (t) {
    case Target::Record:
      if (object) frame.target = t;
      else mismatch("array", t);
      break;
    case Target::TextList:
    case Target::ValueList:
      if (object) {
        mismatch("object", t);
        break;
      }
      // Present and empty, whatever an earlier member of the same name left.
      if (t == Target::TextList) member<TextList>().emplace();
      else member<ValueList>().emplace();
      frame.target = t;
      break;
    case Target::Value:
      frame.target = t;
      frame.built = object ? Value(Object()) : Value(List());
      break;
    case Target::Text:
    case Target::Bool:
    case Target::TextElement: mismatch(object ? "object" : "array", t); break;
    case Target::Skip: break;
  }
  stack_.push_back(std::move(frame));
  state_ = object ? State::KeyOrClose : State::ValueOrClose;
  return true;
}

bool Reader::closeContainer() {
  ++p_;
  Frame frame = std::move(stack_.back());
  stack_.pop_back();
  if (frame.target == Target::Value) {
    if (auto* members = std::get_if<Object>(&frame.built.data)) sortMembers(*members);
    put(std::move(frame.built));
  }
  return valueDone();
}

// A value is complete. A member of the top-level object that names no record
// member is collected as it was written, for a save to write back.
bool Reader::valueDone() {
  if (unknownMembers_ != nullptr && stack_.size() == 1 && stack_[0].target == Target::Record && field_ == nullptr) {
    if (!unknownMembers_->empty()) unknownMembers_->push_back(',');
    unknownMembers_->append(key_);
    unknownMembers_->push_back(':');
    appendCompact(*unknownMembers_, memberValue_, p_);
  }
  state_ = State::AfterValue;
  return true;
}

// An arbitrary value is complete: into the list member being read, or into
// the list or object that holds it (whose last member its key made).
void Reader::put(Value value) {
  Frame& parent = stack_.back();
  if (parent.target == Target::ValueList) member<ValueList>()->push_back(std::move(value));
  else if (auto* list = std::get_if<List>(&parent.built.data)) list->push_back(std::move(value));
  else std::get<Object>(parent.built.data).back().value = std::move(value);
}

bool Reader::readString(std::string& out) {
  out.clear();
  ++p_;  // the opening quotation mark
  for (;;) {
    // Printable ASCII stands for itself: taken a run at a time.
    const char* run = p_;
    while (p_ < end_ && standsForItself(*p_)) ++p_;
    out.append(run, p_);
    if (p_ == end_) return unexpectedEnd();
    const char c = *p_;
    if (c == '"') {
      ++p_;
      return true;
    }
    if (c == '\\') {
      if (!readEscape(out)) return false;
      continue;
    }
    if (static_cast<unsigned char>(c) < 0x20) return syntax(c, "in string literal");
    const Utf8Char u = decodeUtf8(std::string_view(p_, static_cast<size_t>(end_ - p_)), 0);
    if (u.valid) out.append(p_, u.length);
    else out.append(kReplacement);
    p_ += u.length;
  }
}

bool Reader::readEscape(std::string& out) {
  ++p_;  // the backslash
  if (p_ == end_) return unexpectedEnd();
  const char c = *p_++;
  switch (c) {
    case '"':
    case '\\':
    case '/': out.push_back(c); return true;
    case 'b': out.push_back('\b'); return true;
    case 'f': out.push_back('\f'); return true;
    case 'n': out.push_back('\n'); return true;
    case 'r': out.push_back('\r'); return true;
    case 't': out.push_back('\t'); return true;
    case 'u': break;
    default: return syntax(c, "in string escape code");
  }
  char32_t unit = 0;
  for (int i = 0; i < 4; ++i, ++p_) {
    if (p_ == end_) return unexpectedEnd();
    const int h = hexValue(*p_);
    if (h < 0) return syntax(*p_, "in \\u hexadecimal character escape");
    unit = unit << 4 | static_cast<char32_t>(h);
  }
  // A high surrogate and a low surrogate escape right after it make one
  // character; any other surrogate stands alone, as U+FFFD.
  if (unit >= 0xd800 && unit <= 0xdbff) {
    if (const char32_t low = lowSurrogateEscape()) {
      p_ += 6;
      appendUtf8(out, 0x10000 + ((unit - 0xd800) << 10) + (low - 0xdc00));
      return true;
    }
  }
  if (unit >= 0xd800 && unit <= 0xdfff) out.append(kReplacement);
  else appendUtf8(out, unit);
  return true;
}

// The low surrogate that a \u escape at p_ gives, or 0 when there is none.
char32_t Reader::lowSurrogateEscape() const {
  if (end_ - p_ < 6 || p_[0] != '\\' || p_[1] != 'u') return 0;
  char32_t unit = 0;
  for (int i = 2; i < 6; ++i) {
    const int h = hexValue(p_[i]);
    if (h < 0) return 0;
    unit = unit << 4 | static_cast<char32_t>(h);
  }
  return unit >= 0xdc00 && unit <= 0xdfff ? unit : 0;
}

bool Reader::readStringValue() {
  if (!readString(text_)) return false;
  const Target t = nextTarget();
  switch (t) {
    case Target::Text: member<std::string>() = std::move(text_); break;
    case Target::TextElement: member<TextList>()->push_back(std::move(text_)); break;
    case Target::Value: put(Value(std::move(text_))); break;
    case Target::Skip: break;
    default: mismatch("string", t); break;
  }
  return true;
}

bool Reader::digitFollows(std::string_view where) {
  if (p_ == end_) return unexpectedEnd();
  return isDigit(*p_) || syntax(*p_, where);
}

bool Reader::readNumber() {
  const char* start = p_;
  auto skipDigits = [this] {
    while (p_ < end_ && isDigit(*p_)) ++p_;
  };
  if (*p_ == '-') {
    ++p_;
    if (!digitFollows("in numeric literal")) return false;
  }
  if (*p_ == '0') ++p_;  // no more digits: a leading zero stands alone
  else skipDigits();
  if (p_ < end_ && *p_ == '.') {
    ++p_;
    if (!digitFollows("after decimal point in numeric literal")) return false;
    skipDigits();
  }
  if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
    ++p_;
    if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
    if (!digitFollows("in exponent of numeric literal")) return false;
    skipDigits();
  }
  // Only an arbitrary value holds a number; only there is it converted.
  const Target t = nextTarget();
  if (t == Target::Value) {
    const std::string_view literal(start, static_cast<size_t>(p_ - start));
    if (const std::optional<double> number = parseNumber(literal)) put(Value(*number));
    else mismatch("number " + std::string(literal), t);
  } else if (t != Target::Skip) {
    mismatch("number", t);
  }
  return true;
}

bool Reader::readLiteral() {
  const std::string_view word = *p_ == 't' ? "true" : *p_ == 'f' ? "false" : "null";
  for (const char expected : word.substr(1)) {
    ++p_;
    if (p_ == end_) return unexpectedEnd();
    if (*p_ != expected) {
      return syntax(*p_, "in literal " + std::string(word) + " (expecting " +
                             quoteByte(static_cast<unsigned char>(expected)) + ")");
    }
  }
  ++p_;
  const Target t = nextTarget();
  if (word == "null") {
    switch (t) {
      case Target::TextList: member<TextList>().reset(); break;
      case Target::ValueList: member<ValueList>().reset(); break;
      case Target::TextElement: member<TextList>()->emplace_back(); break;
      case Target::Value: put(Value()); break;
      default: break;  // a text or truth value keeps what it holds; a record stays fresh
    }
  } else if (t == Target::Bool) {
    member<bool>() = word == "true";
  } else if (t == Target::Value) {
    put(Value(word == "true"));
  } else if (t != Target::Skip) {
    mismatch("bool", t);
  }
  return true;
}

bool Reader::syntax(char c, std::string_view where) {
  error_ = "invalid character " + quoteByte(static_cast<unsigned char>(c)) + " " + std::string(where);
  return false;
}

bool Reader::unexpectedEnd() {
  error_ = "unexpected end of JSON input";
  return false;
}

void Reader::mismatch(std::string_view found, Target t) {
  std::string place(recordName_);
  if (t != Target::Record) place.append(".").append(field_->key);
  mismatch_ = "cannot unmarshal " + std::string(found) + " into " + place + " of type " + typeName(t);
}

Target Reader::nextTarget() const {
  // Once a mismatch is known the read fails; only the syntax still matters,
  // and the first mismatch stays the one reported.
  if (mismatch_) return Target::Skip;
  if (stack_.empty()) return Target::Record;
  switch (stack_.back().target) {
    case Target::Record: return field_ == nullptr ? Target::Skip : memberTarget(*field_);
    case Target::TextList: return Target::TextElement;
    case Target::ValueList:
    case Target::Value: return Target::Value;
    default: return Target::Skip;
  }
}

// A name matches a record member's key byte for byte or, failing that, under
// case folding.
const Field* Reader::findField(std::string_view name) const {
  for (const Field& field : fields_)
    if (field.key == name) return &field;
  for (const Field& field : fields_)
    if (keyMatchesFolded(name, field.key)) return &field;
  return nullptr;
}

}  // namespace

std::optional<std::string> readRecord(std::string_view text, std::string_view recordName,
                                      std::span<const Field> fields, std::string* unknownMembers) {
  std::string collected;
  Reader reader(text, recordName, fields, unknownMembers ? &collected : nullptr);
  std::optional<std::string> failure = reader.read();
  if (!failure && unknownMembers) *unknownMembers = std::move(collected);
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
