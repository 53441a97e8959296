#include "json/reader.h"

#include <iterator>
#include <utility>
#include <variant>
#include <vector>

#include "json/parser.h"
#include "platform/utf8.h"

// The binding half of reading a record: the parser has read the whole text,
// and the top-level members, in file order, are put into the record's fields.
namespace slx::json {
namespace {

// A value that a record member can't hold: what the value is, and the
// member's type.
struct Mismatch {
  std::string found;
  const char* type;
};
using Bound = std::optional<Mismatch>;

const char* kindName(const Value& value) {
  // In the order of Value::Data's alternatives.
  static constexpr const char* kNames[] = {"null", "bool", "number", "string", "array", "object"};
  static_assert(std::size(kNames) == std::variant_size_v<Value::Data>);
  return kNames[value.data.index()];
}

bool isNull(const Value& value) { return std::holds_alternative<std::nullptr_t>(value.data); }

// One overload per type of record member. Null keeps a text or truth value
// and makes a list absent; an array makes a list present, whatever an earlier
// member of the same name left.
Bound bind(TopMember& member, std::string& out) {
  if (auto* text = std::get_if<std::string>(&member.value.data)) out = std::move(*text);
  else if (!isNull(member.value)) return Mismatch{kindName(member.value), "text"};
  return std::nullopt;
}

Bound bind(TopMember& member, bool& out) {
  if (auto* truth = std::get_if<bool>(&member.value.data)) out = *truth;
  else if (!isNull(member.value)) return Mismatch{kindName(member.value), "truth value"};
  return std::nullopt;
}

Bound bind(TopMember& member, TextList& out) {
  if (isNull(member.value)) {
    out.reset();
    return std::nullopt;
  }
  auto* list = std::get_if<List>(&member.value.data);
  if (list == nullptr) return Mismatch{kindName(member.value), "list of text"};
  out.emplace();
  out->reserve(list->size());
  for (Value& element : *list) {
    if (auto* text = std::get_if<std::string>(&element.data)) out->push_back(std::move(*text));
    else if (isNull(element)) out->emplace_back();  // an empty text
    else return Mismatch{kindName(element), "text"};
  }
  return std::nullopt;
}

Bound bind(TopMember& member, ValueList& out) {
  if (isNull(member.value)) {
    out.reset();
    return std::nullopt;
  }
  auto* list = std::get_if<List>(&member.value.data);
  if (list == nullptr) return Mismatch{kindName(member.value), "list of values"};
  // Any value fits but a number too large to hold.
  if (!member.tooLarge.empty()) return Mismatch{"number " + std::string(member.tooLarge), "number"};
  out = std::move(*list);
  return std::nullopt;
}

// Appends JSON text with the white space outside strings removed.
void appendCompact(std::string& out, std::string_view text) {
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      out.push_back(c);
      if (c == '\\') {
        out.push_back(text[++i]);  // the escaped byte can't end the string
      } else if (c == '"') {
        inString = false;
      }
    } else if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
      out.push_back(c);
      inString = c == '"';
    }
  }
}

// A name matches a record member's key byte for byte or, failing that, under
// case folding.
const Field* findField(std::span<const Field> fields, std::string_view name) {
  for (const Field& field : fields)
    if (field.key == name) return &field;
  for (const Field& field : fields)
    if (keyMatchesFolded(name, field.key)) return &field;
  return nullptr;
}

std::string mismatchText(std::string_view found, std::string_view place, std::string_view type) {
  return "cannot unmarshal " + std::string(found) + " into " + std::string(place) + " of type " + std::string(type);
}

}  // namespace

Failure readRecord(std::string_view text, std::string_view recordName, std::span<const Field> fields,
                   std::string* unknownMembers) {
  Document doc;
  if (Failure error = parse(text, &doc)) return error;
  // A top-level null leaves the record fresh, as it has no members.
  if (!isNull(doc.value) && !std::holds_alternative<Object>(doc.value.data))
    return mismatchText(kindName(doc.value), recordName, "object");

  std::string collected;
  for (TopMember& member : doc.members) {
    const Field* field = findField(fields, member.key);
    if (field == nullptr) {
      if (unknownMembers == nullptr) continue;
      if (!collected.empty()) collected.push_back(',');
      appendCompact(collected, member.text);
    } else if (Bound mismatch = std::visit([&](auto* target) { return bind(member, *target); }, field->target)) {
      return mismatchText(mismatch->found, std::string(recordName) + "." + std::string(field->key), mismatch->type);
    }
  }
  if (unknownMembers != nullptr) *unknownMembers = std::move(collected);
  return std::nullopt;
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
