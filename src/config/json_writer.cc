#include "config/json_writer.h"

#include <array>
#include <variant>
#include <vector>

#include "config/json_number.h"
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

void appendTextList(std::string& out, const TextList& list) {
  if (!list) {
    out += "null";
    return;
  }
  out.push_back('[');
  for (size_t i = 0; i < list->size(); ++i) {
    if (i > 0) out.push_back(',');
    appendText(out, (*list)[i]);
  }
  out.push_back(']');
}

void appendValueList(std::string& out, const ValueList& list) {
  if (!list) {
    out += "null";
    return;
  }
  out.push_back('[');
  for (size_t i = 0; i < list->size(); ++i) {
    if (i > 0) out.push_back(',');
    appendValue(out, (*list)[i]);
  }
  out.push_back(']');
}

}  // namespace

void appendText(std::string& out, std::string_view text) {
  out.push_back('"');
  size_t run = 0;
  size_t i = 0;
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
      out.append(text.data() + run, i - run);
      out += !u.valid ? "\\ufffd" : u.rune == 0x2028 ? "\\u2028" : "\\u2029";
      i += u.length;
      run = i;
      continue;
    }
    out.append(text.data() + run, i - run);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\u00";
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0xf]);
        break;
    }
    run = ++i;
  }
  out.append(text.data() + run, text.size() - run);
  out.push_back('"');
}

void appendValue(std::string& out, const Value& root) {
  // Iterative, so that the deepest nesting the reader accepts can't exhaust
  // the machine stack.
  struct Open {
    const Value* container;
    size_t next;
  };
  std::vector<Open> stack;
  const Value* v = &root;
  while (v != nullptr) {
    switch (v->kind) {
      case Value::Kind::Null: out += "null"; break;
      case Value::Kind::Bool: out += v->boolean ? "true" : "false"; break;
      case Value::Kind::Number: appendNumber(out, v->number); break;
      case Value::Kind::Text: appendText(out, v->text); break;
      case Value::Kind::List:
        out.push_back('[');
        stack.push_back({v, 0});
        break;
      case Value::Kind::Object:
        out.push_back('{');
        stack.push_back({v, 0});
        break;
    }
    v = nullptr;
    while (v == nullptr && !stack.empty()) {
      Open& top = stack.back();
      const bool list = top.container->kind == Value::Kind::List;
      const size_t count = list ? top.container->items.size() : top.container->members.size();
      if (top.next == count) {
        out.push_back(list ? ']' : '}');
        stack.pop_back();
        continue;
      }
      if (top.next > 0) out.push_back(',');
      if (list) {
        v = &top.container->items[top.next];
      } else {
        const Member& m = top.container->members[top.next];
        appendText(out, m.key);
        out.push_back(':');
        v = &m.value;
      }
      ++top.next;
    }
  }
}

std::string writeRecord(std::span<const ConstField> fields, std::string_view unmatched) {
  std::string out = "{";
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out.push_back(',');
    appendText(out, fields[i].key);
    out.push_back(':');
    std::visit(
        [&out](auto* member) {
          using T = std::remove_cvref_t<decltype(*member)>;
          if constexpr (std::is_same_v<T, std::string>) appendText(out, *member);
          else if constexpr (std::is_same_v<T, bool>) out += *member ? "true" : "false";
          else if constexpr (std::is_same_v<T, TextList>) appendTextList(out, *member);
          else appendValueList(out, *member);
        },
        fields[i].target);
  }
  if (!unmatched.empty()) {
    if (!fields.empty()) out.push_back(',');
    out.append(unmatched);
  }
  out.push_back('}');
  return out;
}

}  // namespace slx::json
