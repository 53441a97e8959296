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

bool isDigit(char c) { return c >= '0' && c <= '9'; }
// Inside a string: printable ASCII but the quotation mark and the backslash.
bool standsForItself(char c) { return c >= 0x20 && c < 0x7f && c != '"' && c != '\\'; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The number of hexadecimal digits, at most four, that stand at `at` before
// `end`, and their value in *value.
size_t hexDigits(const char* at, const char* end, char32_t* value) {
  size_t n = 0;
  *value = 0;
  for (; n < 4 && at + n < end; ++n) {
    const int h = hexValue(at[n]);
    if (h < 0) break;
    *value = *value << 4 | static_cast<char32_t>(h);
  }
  return n;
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
      skipSpace();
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
        skipSpace();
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
    return std::get<Object>(open.data).back().value;
  }

  // Closes the arrays and objects that end here and reads the comma (and in
  // an object the key) before the next value.
  bool afterValue() {
    while (!stack_.empty()) {
      auto* members = std::get_if<Object>(&stack_.back()->data);
      // The member whose value just ended is written up to here.
      if (members && !members->empty()) {
        std::string_view& text = members->back().text;
        text = std::string_view(text.data(), static_cast<size_t>(p_ - text.data()));
      }
      skipSpace();
      if (atEnd()) return unexpectedEnd();
      if (*p_ == ',') {
        ++p_;
        return !members || key();
      }
      if (*p_ != (members ? '}' : ']'))
        return syntax(*p_, members ? "after object key:value pair" : "after array element");
      ++p_;
      stack_.pop_back();
    }
    skipSpace();
    return atEnd() || syntax(*p_, "after top-level value");
  }

  // A key and its colon.
  bool key() {
    skipSpace();
    if (atEnd()) return unexpectedEnd();
    if (*p_ != '"') return syntax(*p_, "looking for beginning of object key string");
    const char* start = p_;
    std::string name;
    if (!string(name)) return false;
    std::get<Object>(stack_.back()->data).push_back(Member{std::move(name), Value(), std::string_view(start, 0)});
    skipSpace();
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
    const size_t digits = hexDigits(p_, end_, &unit);
    p_ += digits;
    if (digits < 4) {
      if (p_ == end_) return unexpectedEnd();
      return syntax(*p_, "in \\u hexadecimal character escape");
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
    if (hexDigits(p_ + 2, end_, &unit) < 4) return 0;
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
    if (!number) doc_.tooLarge.push_back(literal);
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

  void skipSpace() {
    while (p_ < end_ && isSpace(*p_)) ++p_;
  }

  bool atEnd() const { return p_ == end_; }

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

Result<void> parse(std::string_view text, Document* doc) {
  Parser parser(text, doc);
  if (!parser.parse()) return Error(parser.error(), Reason::Syntax);
  return {};
}

}  // namespace slx::json
