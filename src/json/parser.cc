#include "json/parser.h"

#include <algorithm>
#include <cmath>
#include <utility>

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

// Puts an object's members in key order, keeping only the last of equal keys.
void sortMembers(Object& members) {
  // Reversed first: of equal keys the stable sort then puts the last one
  // written first, the one that unique keeps.
  std::reverse(members.begin(), members.end());
  std::stable_sort(members.begin(), members.end(), [](const Member& a, const Member& b) { return a.key < b.key; });
  const auto sameKey = [](const Member& a, const Member& b) { return a.key == b.key; };
  members.erase(std::unique(members.begin(), members.end(), sameKey), members.end());
}

// A stack of the open arrays and objects, instead of recursion, keeps the
// machine stack flat at any nesting depth. Each value is read in place, where
// it belongs in the document: an open array or object stays where it is until
// it closes, as only its own elements are added meanwhile. Every step returns
// false on a syntax error, which error_ then describes.
class Parser {
 public:
  Parser(std::string_view text, Document* doc) : p_(text.data()), end_(text.data() + text.size()), doc_(*doc) {}

  // Each turn reads a value, or opens an array or object and goes on to its
  // first value; then it reads on to where the next value begins.
  bool parse() {
    for (;;) {
      if (atEnd()) return unexpectedEnd();
      const char c = *p_;
      if (c == '{' || c == '[') {
        if (stack_.size() == kMaxDepth) return syntax(c, "exceeded max depth");
        ++p_;
        const bool object = c == '{';
        Value& opened = slot();
        if (object) opened.data.emplace<Object>();
        else opened.data.emplace<List>();
        stack_.push_back(&opened);
        if (atEnd()) return unexpectedEnd();
        // Empty, it is closed below as after a value.
        if (*p_ != (object ? '}' : ']')) {
          if (object && !key()) return false;
          continue;
        }
      } else if (c == '"') {
        if (!string(slot().data.emplace<std::string>())) return false;
      } else if (c == '-' || isDigit(c)) {
        if (!number(slot())) return false;
      } else if (c == 't' || c == 'f' || c == 'n') {
        if (!literal(slot())) return false;
      } else {
        return syntax(c, "looking for beginning of value");
      }
      if (!afterValue()) return false;
      if (stack_.empty()) return true;
    }
  }

  const std::string& error() const { return error_; }

 private:
  // Where the next value goes: at the top, into a new element of the open
  // array, or into the open object's last member, whose key made it.
  Value& slot() {
    if (stack_.empty()) return doc_.value;
    Value& open = *stack_.back();
    if (auto* list = std::get_if<List>(&open.data)) return list->emplace_back();
    if (stack_.size() == 1) return doc_.members.back().value;
    return std::get<Object>(open.data).back().value;
  }

  // Closes the arrays and objects that end here and reads the comma (and in
  // an object the key) before the next value.
  bool afterValue() {
    while (!stack_.empty()) {
      auto* members = std::get_if<Object>(&stack_.back()->data);
      if (members && stack_.size() == 1 && !doc_.members.empty()) {
        TopMember& member = doc_.members.back();  // its value is complete
        member.text = std::string_view(member.text.data(), static_cast<size_t>(p_ - member.text.data()));
      }
      if (atEnd()) return unexpectedEnd();
      if (*p_ == ',') {
        ++p_;
        return !members || key();
      }
      if (*p_ != (members ? '}' : ']'))
        return syntax(*p_, members ? "after object key:value pair" : "after array element");
      ++p_;
      stack_.pop_back();
      if (members) sortMembers(*members);
    }
    return atEnd() || syntax(*p_, "after top-level value");
  }

  // A key and its colon. The top-level object's members go to the document.
  bool key() {
    if (atEnd()) return unexpectedEnd();
    if (*p_ != '"') return syntax(*p_, "looking for beginning of object key string");
    const char* start = p_;
    std::string name;
    if (!string(name)) return false;
    if (stack_.size() == 1) doc_.members.push_back(TopMember{std::move(name), std::string_view(start, 0), Value(), {}});
    else std::get<Object>(stack_.back()->data).push_back(Member{std::move(name), Value()});
    if (atEnd()) return unexpectedEnd();
    if (*p_ != ':') return syntax(*p_, "after object key");
    ++p_;
    return true;
  }

  bool string(std::string& out) {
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
        if (!escape(out)) return false;
        continue;
      }
      if (static_cast<unsigned char>(c) < 0x20) return syntax(c, "in string literal");
      const Utf8Char u = decodeUtf8(std::string_view(p_, static_cast<size_t>(end_ - p_)), 0);
      if (u.valid) out.append(p_, u.length);
      else out.append(kReplacement);
      p_ += u.length;
    }
  }

  bool escape(std::string& out) {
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
  char32_t lowSurrogateEscape() const {
    if (end_ - p_ < 6 || p_[0] != '\\' || p_[1] != 'u') return 0;
    char32_t unit = 0;
    for (int i = 2; i < 6; ++i) {
      const int h = hexValue(p_[i]);
      if (h < 0) return 0;
      unit = unit << 4 | static_cast<char32_t>(h);
    }
    return unit >= 0xdc00 && unit <= 0xdfff ? unit : 0;
  }

  bool number(Value& out) {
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
    const std::string_view literal(start, static_cast<size_t>(p_ - start));
    const std::optional<double> number = parseNumber(literal);
    out.data = number.value_or(*start == '-' ? -HUGE_VAL : HUGE_VAL);
    // Inside the top-level object, a number too large belongs to its last member.
    const bool inTopObject = !stack_.empty() && std::holds_alternative<Object>(stack_[0]->data);
    if (!number && inTopObject && doc_.members.back().tooLarge.empty()) doc_.members.back().tooLarge = literal;
    return true;
  }

  bool digitFollows(std::string_view where) {
    if (p_ == end_) return unexpectedEnd();
    return isDigit(*p_) || syntax(*p_, where);
  }

  bool literal(Value& out) {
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
    if (word != "null") out.data.emplace<bool>(word == "true");
    return true;
  }

  // Skips white space; is the text used up?
  bool atEnd() {
    while (p_ < end_ && isSpace(*p_)) ++p_;
    return p_ == end_;
  }

  bool syntax(char c, std::string_view where) {
    error_ = "invalid character " + quoteByte(static_cast<unsigned char>(c)) + " " + std::string(where);
    return false;
  }

  bool unexpectedEnd() {
    error_ = "unexpected end of JSON input";
    return false;
  }

  const char* p_;
  const char* const end_;
  Document& doc_;
  std::vector<Value*> stack_;  // the open arrays and objects, in place
  std::string error_;
};

}  // namespace

Failure parse(std::string_view text, Document* doc) {
  Parser parser(text, doc);
  if (!parser.parse()) return parser.error();
  return std::nullopt;
}

}  // namespace slx::json
