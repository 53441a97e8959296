#include "config/config_file.h"

#include "json/reader.h"
#include "json/writer.h"
#include "platform/file.h"

namespace slx {

Failure loadFields(std::string_view path, std::string_view recordName, std::span<const Field> fields,
                   std::string* unknownMembers, size_t maxBytes) {
  const Result<std::string> text = readWholeFile(path, maxBytes);
  if (!text) return text.failure();
  return parseFields(*text, recordName, fields, unknownMembers);
}

Failure parseFields(std::string_view text, std::string_view recordName, std::span<const Field> fields,
                    std::string* unknownMembers) {
  return json::readRecord(text, recordName, fields, unknownMembers);
}

Failure saveFields(std::string_view path, std::span<const Field> fields, std::string_view unknownMembers) {
  return rewriteInPlace(path, json::writeRecord(fields, unknownMembers));
}

}  // namespace slx
