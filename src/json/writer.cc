#include "json/writer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <variant>
#include <vector>

#include "json/number.h"
#include "platform/utf8.h"

namespace slx::json {
namespace {

// Bytes that can be copied into a JSON string as they are.
constexpr std::array<bool, 256> kPlain = [] {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x80; ++c) plain[c] = true;
  for (char c : {'"', '\\', '<', '>', '&'}) plain[static_cast<unsigned char>(c)] = false;
  return plain;
}();

const char kHex[] = "0123456789abcdef";

// Appends to a string through a raw pointer: the string is grown ahead in
// large steps and cut to what was written at the end, so that an append is a
// plain copy rather than a call into the string for every piece.
class Sink {
 public:
  explicit Sink(std::string& out) : out_(out), used_(out.size()) {}
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;
  ~Sink() { out_.resize(used_); }

  // Room for n more bytes at the returned place; advance() then says how
  // many were written.
  [[gnu::always_inline]] char* room(size_t n) {
    if (out_.size() - used_ < n) out_.resize(std::max(out_.size() * 2, used_ + n + 4096));
    return out_.data() + used_;
  }
  void advance(size_t n) { used_ += n; }

  [[gnu::always_inline]] void put(char c) {
    *room(1) = c;
    ++used_;
  }
  [[gnu::always_inline]] void put(std::string_view text) {
    std::memcpy(room(text.size()), text.data(), text.size());
    used_ += text.size();
  }

 private:
  std::string& out_;
  size_t used_;
};

void writeText(Sink& out, std::string_view text) {
  out.put('"');
  size_t run = 0;
  size_t i = 0;
  auto flush = [&] { out.put(text.substr(run, i - run)); };
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (kPlain[c]) {
      ++i;
      continue;
    }
    if (c >= 0x80) {
      const Utf8Char u = decodeUtf8(text, i);
      if (u.valid && u.rune != 0x2028 && u.rune != 0x2029) {
        i += u.length;
        continue;
      }
      flush();
      out.put(!u.valid ? "\\ufffd" : u.rune == 0x2028 ? "\\u2028" : "\\u2029");
      i += u.length;
      run = i;
      continue;
    }
    flush();
    switch (c) {
      case '"': out.put("\\\""); break;
      case '\\': out.put("\\\\"); break;
      case '\n': out.put("\\n"); break;
      case '\r': out.put("\\r"); break;
      case '\t': out.put("\\t"); break;
      default: {
        char* at = out.room(6);
        std::memcpy(at, "\\u00", 4);
        at[4] = kHex[c >> 4];
        at[5] = kHex[c & 0xf];
        out.advance(6);
        break;
      }
    }
    run = ++i;
  }
  flush();
  out.put('"');
}

void writeNumber(Sink& out, double value) { out.advance(formatNumber(value, out.room(kMaxNumberText))); }

// Iterative, so that the deepest nesting the reader accepts can't exhaust
// the machine stack. `stack` is the caller's, so that a list of many values
// allocates it once.
struct Open {
  const Value* container;
  size_t next;
};

void writeValue(Sink& out, const Value& root, std::vector<Open>& stack) {
  const Value* v = &root;
  while (v != nullptr) {
    switch (v->kind()) {
      case Value::Kind::Null: out.put("null"); break;
      case Value::Kind::Bool: out.put(v->boolean() ? "true" : "false"); break;
      case Value::Kind::Number: writeNumber(out, v->number()); break;
      case Value::Kind::Text: writeText(out, v->text()); break;
      case Value::Kind::List:
        out.put('[');
        stack.push_back({v, 0});
        break;
      case Value::Kind::Object:
        out.put('{');
        stack.push_back({v, 0});
        break;
    }
    v = nullptr;
    while (v == nullptr && !stack.empty()) {
      Open& top = stack.back();
      const bool list = top.container->kind() == Value::Kind::List;
      const size_t count = list ? top.container->items().size() : top.container->members().size();
      if (top.next == count) {
        out.put(list ? ']' : '}');
        stack.pop_back();
        continue;
      }
      if (top.next > 0) out.put(',');
      if (list) {
        v = &top.container->items()[top.next];
      } else {
        const Member& m = top.container->members()[top.next];
        writeText(out, m.key);
        out.put(':');
        v = &m.value;
      }
      ++top.next;
    }
  }
}

void writeTextList(Sink& out, const TextList& list) {
  if (!list) {
    out.put("null");
    return;
  }
  out.put('[');
  for (size_t i = 0; i < list->size(); ++i) {
    if (i > 0) out.put(',');
    writeText(out, (*list)[i]);
  }
  out.put(']');
}

void writeValueList(Sink& out, const ValueList& list) {
  if (!list) {
    out.put("null");
    return;
  }
  std::vector<Open> stack;
  out.put('[');
  for (size_t i = 0; i < list->size(); ++i) {
    if (i > 0) out.put(',');
    writeValue(out, (*list)[i], stack);
  }
  out.put(']');
}

}  // namespace

void appendText(std::string& out, std::string_view text) {
  Sink sink(out);
  writeText(sink, text);
}

void appendValue(std::string& out, const Value& root) {
  Sink sink(out);
  std::vector<Open> stack;
  writeValue(sink, root, stack);
}

std::string writeRecord(std::span<const ConstField> fields, std::string_view unmatched) {
  std::string text;
  {
    Sink out(text);
    out.put('{');
    for (size_t i = 0; i < fields.size(); ++i) {
      if (i > 0) out.put(',');
      writeText(out, fields[i].key);
      out.put(':');
      std::visit(
          [&out](auto* member) {
            using T = std::remove_cvref_t<decltype(*member)>;
            if constexpr (std::is_same_v<T, std::string>) writeText(out, *member);
            else if constexpr (std::is_same_v<T, bool>) out.put(*member ? "true" : "false");
            else if constexpr (std::is_same_v<T, TextList>) writeTextList(out, *member);
            else writeValueList(out, *member);
          },
          fields[i].target);
    }
    if (!unmatched.empty()) {
      if (!fields.empty()) out.put(',');
      out.put(unmatched);
    }
    out.put('}');
  }
  return text;
}

}  // namespace slx::json
