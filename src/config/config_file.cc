#include "config/config_file.h"

#include "json/reader.h"
#include "json/writer.h"
#include "platform/fatal.h"
#include "platform/file.h"
#include "platform/output.h"

namespace slx {

void loadFields(const std::string& path, std::string_view recordName, std::span<const Field> fields,
                std::string* unmatched) {
  std::string text;
  if (auto failure = readWholeFile(path, &text)) fatal(*failure);
  if (auto failure = json::readRecord(text, recordName, fields, unmatched)) fatal(*failure);
}

bool saveFields(const std::string& path, std::span<const ConstField> fields, std::string_view unmatched) {
  if (auto failure = rewriteInPlace(path, json::writeRecord(fields, unmatched))) {
    printLine(*failure);
    return false;
  }
  return true;
}

}  // namespace slx
