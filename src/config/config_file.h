#pragma once

#include <span>
#include <string>
#include <string_view>

#include "config/records.h"

namespace slx {

inline const std::string kBlacklistPath = "/sdcard/Android/slxhelper/blacklist.json";
inline const std::string kFreezerConfigPath = "/data/system/Slumbrix/config/FreezerConfig.json";
inline const std::string kAdvanceConfigPath = "/data/system/Slumbrix/config/AdvanceConfig.json";

// Reads the file into the fresh `record`. A file that can't be read, or whose
// text isn't accepted, ends the run through the fatal exit. Members that match
// no member of the record are collected in *unmatched (when given) so that a
// save can carry them over.
void loadFields(const std::string& path, std::string_view recordName, std::span<const Field> fields,
                std::string* unmatched);

// Rewrites the file with the record's text followed by the carried-over
// members. A failure is printed as one error line on standard output; the
// result tells whether the file now holds the new text.
bool saveFields(const std::string& path, std::span<const ConstField> fields, std::string_view unmatched);

template <class R>
void loadConfig(const std::string& path, R& record, std::string* unmatched = nullptr) {
  auto fields = fieldsOf(record);
  loadFields(path, R::kName, fields, unmatched);
}

template <class R>
bool saveConfig(const std::string& path, const R& record, std::string_view unmatched) {
  auto fields = fieldsOf(record);
  return saveFields(path, fields, unmatched);
}

}  // namespace slx
