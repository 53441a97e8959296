#pragma once

#include <span>
#include <string>
#include <string_view>

#include "json/record.h"
#include "json/value.h"

namespace slx::json {

// Appends a JSON string: quotation marks around the text, with \" \\ \n \r \t,
// \u00XX for other control characters, \u003c \u003e \u0026 for < > &,
// \u2028 \u2029, and \ufffd for a byte that isn't UTF-8.
void appendText(std::string& out, std::string_view text);

// Appends a value compactly, each object's members by key bytes and of a key
// written twice only the last.
void appendValue(std::string& out, const Value& value);

// A record as one compact object: its members in declaration order (absent
// lists as null, present ones as arrays), then the unknown members (as
// readRecord collected them) as they stand.
std::string writeRecord(std::span<const Field> fields, std::string_view unknownMembers);

}  // namespace slx::json
