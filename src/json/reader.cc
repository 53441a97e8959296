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

// Where a value was to go, as a mismatch names it: "APPList.blacklist", or
// the record alone for the text as a whole.
struct Place {
  std::string_view record;
  std::string_view key;
};

// Built by appends: GCC 12 misreads a chain of operator+ on strings here as
// overlapping copies (a false -Wrestrict) once it is inlined.
Result<void> mismatch(std::string_view found, const Place& place, std::string_view type) {
  std::string text = "cannot unmarshal ";
  text += found;
  text += " into ";
  text += place.record;
  if (!place.key.empty()) {
    text += '.';
    text += place.key;
  }
  text += " of type ";
  text += type;
  return Error(std::move(text), Reason::Mismatch);
}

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
Result<void> bind(Value& value, std::string& out, const Place& place) {
  if (auto* text = std::get_if<std::string>(&value.data)) out = std::move(*text);
  else if (!isNull(value)) return mismatch(kindName(value), place, "text");
  return {};
}

Result<void> bind(Value& value, bool& out, const Place& place) {
  if (auto* truth = std::get_if<bool>(&value.data)) out = *truth;
  else if (!isNull(value)) return mismatch(kindName(value), place, "truth value");
  return {};
}

// A list from an array, each element put in by `take`.
template <class Element, class Take>
Result<void> bindList(Value& value, std::optional<std::vector<Element>>& out, const Place& place, std::string_view type,
                      Take take) {
  if (isNull(value)) {
    out.reset();
    return {};
  }
  auto* list = std::get_if<List>(&value.data);
  if (list == nullptr) return mismatch(kindName(value), place, type);
  out.emplace();
  out->reserve(list->size());
  for (Value& element : *list)
    if (Result<void> taken = take(element, *out); !taken) return taken;
  return {};
}

Result<void> bind(Value& value, TextList& out, const Place& place) {
  return bindList(value, out, place, "list of text", [&place](Value& element, std::vector<std::string>& texts) {
    if (auto* text = std::get_if<std::string>(&element.data)) texts.push_back(std::move(*text));
    else if (isNull(element)) texts.emplace_back();  // an empty text
    else return mismatch(kindName(element), place, "text");
    return Result<void>();
  });
}

Result<void> bind(Value& value, ValueList& out, const Place& place) {
  return bindList(value, out, place, "list of values", [](Value& element, std::vector<Value>& values) {
    values.push_back(std::move(element));
    return Result<void>();
  });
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
    } else if (!isSpace(c)) {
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

// The first number literal too large to hold that stands within `text`.
std::string_view tooLargeWithin(std::span<const std::string_view> tooLarge, std::string_view text) {
  for (const std::string_view literal : tooLarge)
    if (literal.data() >= text.data() && literal.data() < text.data() + text.size()) return literal;
  return {};
}

}  // namespace

Result<void> readRecord(std::string_view text, std::string_view recordName, std::span<const Field> fields,
                        std::string* unknownMembers) {
  Document doc;
  if (Result<void> parsed = parse(text, &doc); !parsed) return parsed;
  // A top-level null leaves the record fresh, as it has no members.
  if (isNull(doc.value)) {
    if (unknownMembers != nullptr) unknownMembers->clear();
    return {};
  }
  auto* members = std::get_if<Object>(&doc.value.data);
  if (members == nullptr) return mismatch(kindName(doc.value), {recordName, {}}, "object");

  std::string collected;
  for (Member& member : *members) {
    const Field* field = findField(fields, member.key);
    if (field == nullptr) {
      if (unknownMembers == nullptr) continue;
      if (!collected.empty()) collected.push_back(',');
      appendCompact(collected, member.text);
      continue;
    }
    const Place place{recordName, field->key};
    if (Result<void> bound =
            std::visit([&](auto* target) { return bind(member.value, *target, place); }, field->target);
        !bound)
      return bound;
    // Any value fits a list of values but a number too large to hold; in a
    // member of any other type a number fails to bind before this.
    if (const std::string_view literal = tooLargeWithin(doc.tooLarge, member.text); !literal.empty())
      return mismatch("number " + std::string(literal), place, "number");
  }
  if (unknownMembers != nullptr) *unknownMembers = std::move(collected);
  return {};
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
