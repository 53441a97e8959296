#include "json/writer.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <type_traits>
#include <variant>
#include <vector>

#include "json/number.h"
#include "platform/utf8.h"

namespace slx::json {
namespace {

bool writtenAsItself(char c) {
  return c >= 0x20 && c < 0x7f && c != '"' && c != '\\' && c != '<' && c != '>' && c != '&';
}

void appendLeaf(std::string& out, std::nullptr_t) { out.append("null"); }
void appendLeaf(std::string& out, bool truth) { out.append(truth ? "true" : "false"); }
void appendLeaf(std::string& out, double number) { appendNumber(out, number); }
void appendLeaf(std::string& out, const std::string& text) { appendText(out, text); }

// A record's member, or an element of a list member.
void appendMember(std::string& out, const std::string& text) { appendText(out, text); }
void appendMember(std::string& out, bool truth) { appendLeaf(out, truth); }
void appendMember(std::string& out, const Value& value) { appendValue(out, value); }

template <class T>
void appendMember(std::string& out, const std::optional<std::vector<T>>& list) {
  if (!list) {
    out.append("null");
    return;
  }
  out.push_back('[');
  for (size_t i = 0; i < list->size(); ++i) {
    if (i > 0) out.push_back(',');
    appendMember(out, (*list)[i]);
  }
  out.push_back(']');
}

// An object's members in the order they are written: by key bytes, and of
// a key written twice only the last member.
std::vector<const Member*> writtenOrder(const Object& object) {
  std::vector<const Member*> order;
  order.reserve(object.size());
  for (const Member& member : object) order.push_back(&member);
  // Stable, so that of equal keys the last one written stays last.
  std::stable_sort(order.begin(), order.end(), [](const Member* a, const Member* b) { return a->key < b->key; });
  const auto sameKey = [](const Member* a, const Member* b) { return a->key == b->key; };
  order.erase(order.begin(), std::unique(order.rbegin(), order.rend(), sameKey).base());
  return order;
}

}  // namespace

void appendText(std::string& out, std::string_view text) {
  out.push_back('"');
  size_t i = 0;
  while (i < text.size()) {
    // Printable ASCII that needs no escape is copied a run at a time.
    const size_t run = i;
    while (i < text.size() && writtenAsItself(text[i])) ++i;
    out.append(text.substr(run, i - run));
    if (i == text.size()) break;
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      const Utf8Char u = decodeUtf8(text, i);
      if (!u.valid) out.append("\\ufffd");
      else if (u.rune == 0x2028) out.append("\\u2028");
      else if (u.rune == 0x2029) out.append("\\u2029");
      else out.append(text.substr(i, u.length));
      i += u.length;
      continue;
    }
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\n': out.append("\\n"); break;
      case '\r': out.append("\\r"); break;
      case '\t': out.append("\\t"); break;
      default:
        if (c < 0x20 || c == '<' || c == '>' || c == '&') {
          out.append("\\u");
          appendHex(out, c, 4);
        } else {
          out.push_back(static_cast<char>(c));
        }
        break;
    }
    ++i;
  }
  out.push_back('"');
}

void appendValue(std::string& out, const Value& root) {
  // Without recursion: a value may nest as deep as the reader allows, too
  // deep for one machine-stack frame per level. `open` holds the lists and
  // objects being written, each with the index of its next element.
  struct Open {
    const Value* container;
    size_t next;
    std::vector<const Member*> members;  // an object's, in written order
  };
  std::vector<Open> open;
  const Value* value = &root;
  while (value != nullptr) {
    std::visit(
        [&out, &open, value](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, List>) {
            out.push_back('[');
            open.push_back({value, 0, {}});
          } else if constexpr (std::is_same_v<T, Object>) {
            out.push_back('{');
            open.push_back({value, 0, writtenOrder(v)});
          } else {
            appendLeaf(out, v);
          }
        },
        value->data);
    // The next value to write: the next element of the innermost open
    // container, after closing those that are done.
    value = nullptr;
    while (value == nullptr && !open.empty()) {
      Open& top = open.back();
      if (const auto* list = std::get_if<List>(&top.container->data)) {
        if (top.next == list->size()) {
          out.push_back(']');
          open.pop_back();
          continue;
        }
        if (top.next > 0) out.push_back(',');
        value = &(*list)[top.next++];
      } else {
        if (top.next == top.members.size()) {
          out.push_back('}');
          open.pop_back();
          continue;
        }
        if (top.next > 0) out.push_back(',');
        const Member& member = *top.members[top.next++];
        appendText(out, member.key);
        out.push_back(':');
        value = &member.value;
      }
    }
  }
}

std::string writeRecord(std::span<const Field> fields, std::string_view unknownMembers) {
  std::string out = "{";
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out.push_back(',');
    appendText(out, fields[i].key);
    out.push_back(':');
    std::visit([&out](const auto* member) { appendMember(out, *member); }, fields[i].target);
  }
  if (!unknownMembers.empty()) {
    if (!fields.empty()) out.push_back(',');
    out.append(unknownMembers);
  }
  out.push_back('}');
  return out;
}

}  // namespace slx::json
