#include "config/config_file.h"

#include "json/reader.h"
#include "json/writer.h"
#include "platform/file.h"

namespace slx {

Result<void> loadFields(std::string_view path, std::string_view recordName, std::span<const Field> fields,
                        std::string* unknownMembers, size_t maxBytes) {
  const Result<std::string> text = readWholeFile(path, maxBytes);
  if (!text) return text.error();
  return parseFields(*text, recordName, fields, unknownMembers);
}

Result<void> parseFields(std::string_view text, std::string_view recordName, std::span<const Field> fields,
                         std::string* unknownMembers) {
  return json::readRecord(text, recordName, fields, unknownMembers);
}

Result<void> saveFields(std::string_view path, std::span<const Field> fields, std::string_view unknownMembers) {
  return rewriteInPlace(path, json::writeRecord(fields, unknownMembers));
}

}  // namespace slx
