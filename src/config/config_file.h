#pragma once

#include <cstddef>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "config/records.h"
#include "platform/result.h"

namespace slx {

inline constexpr std::string_view kBlacklistPath = "/sdcard/Android/slxhelper/blacklist.json";
inline constexpr std::string_view kConfigFolderPath = "/data/system/Slumbrix/config";
inline constexpr std::string_view kFreezerConfigPath = "/data/system/Slumbrix/config/FreezerConfig.json";
inline constexpr std::string_view kAdvanceConfigPath = "/data/system/Slumbrix/config/AdvanceConfig.json";
// A run locks the folder to save these files: the lock guards them only
// while they lie in it.
static_assert(kFreezerConfigPath.starts_with(kConfigFolderPath) && kAdvanceConfigPath.starts_with(kConfigFolderPath));

// The blacklist lies on shared storage, which other apps can write. A phone
// has hundreds of packages; 1 MiB holds about 30,000 names.
inline constexpr size_t kBlacklistMaxBytes = 1024 * 1024;

// Reads the file into the fresh record whose members are `fields`. Returns
// what went wrong (the error line of a file that can't be read, or the
// reader's description of a text it doesn't accept), which ends the run.
// Members that match no member of the record are collected in
// *unknownMembers (when given) so that a save can write them back. A file
// over `maxBytes` is not loaded.
Result<void> loadFields(std::string_view path, std::string_view recordName, std::span<const Field> fields,
                        std::string* unknownMembers, size_t maxBytes);

// Reads a file's text, already read, by the same rules: what loadFields
// does once the file is read.
Result<void> parseFields(std::string_view text, std::string_view recordName, std::span<const Field> fields,
                         std::string* unknownMembers);

// Rewrites the file with the record's text followed by the unknown
// members. Returns the error line when the file doesn't hold the new text.
Result<void> saveFields(std::string_view path, std::span<const Field> fields, std::string_view unknownMembers);

template <class R>
Result<void> loadConfig(std::string_view path, R& record, std::string* unknownMembers = nullptr,
                        size_t maxBytes = std::numeric_limits<size_t>::max()) {
  auto fields = fieldsOf(record);
  return loadFields(path, R::kName, fields, unknownMembers, maxBytes);
}

template <class R>
Result<void> parseConfig(std::string_view text, R& record, std::string* unknownMembers = nullptr) {
  auto fields = fieldsOf(record);
  return parseFields(text, R::kName, fields, unknownMembers);
}

template <class R>
Result<void> saveConfig(std::string_view path, R& record, std::string_view unknownMembers) {
  auto fields = fieldsOf(record);
  return saveFields(path, fields, unknownMembers);
}

}  // namespace slx
