#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "json/record.h"
#include "platform/result.h"

namespace slx::json {

// Reads JSON `text` into the record `recordName` whose members are `fields`
// (a fresh record: lists absent, texts empty, truth values false).
//
// Returns the failure's description, or nothing when the text was read. The
// text is parsed whole before any member is bound, so a syntax error anywhere
// wins over a type mismatch; the members are then bound in file order, up to
// the first mismatch, which is the one reported.
//
// Members of the top-level object that match no field are skipped. When
// `unknownMembers` is given, each one is appended to it as it stood, key and value,
// with only the white space outside strings removed, separated by commas, in
// file order, so that a save can write them back.
Result<void> readRecord(std::string_view text, std::string_view recordName, std::span<const Field> fields,
                        std::string* unknownMembers);

// Does a member name (already unescaped) name the record key `key`, under
// Unicode simple case folding? Keys are ASCII; besides ASCII letters only the
// Kelvin sign and the long s fold onto ASCII (to k and s).
bool keyMatchesFolded(std::string_view name, std::string_view key);

}  // namespace slx::json
