#include "config/whitelist.h"

#include <unordered_set>

#include "config/config_file.h"
#include "platform/output.h"

namespace slx {
namespace {

std::unordered_set<std::string_view> setOf(const std::vector<std::string>& entries) {
  return std::unordered_set<std::string_view>(entries.begin(), entries.end());
}

}  // namespace

TextList removeFromWhitelist(const TextList& whiteAppSet, const std::vector<std::string>& slxChatApps) {
  std::vector<std::string> kept;
  if (!whiteAppSet) return kept;
  const auto blacklisted = setOf(slxChatApps);
  for (const std::string& entry : *whiteAppSet)
    if (!blacklisted.contains(entry)) kept.push_back(entry);
  return kept;
}

TextList addToWhitelist(const TextList& whiteAppSet, const std::vector<std::string>& slxChatApps) {
  TextList result = whiteAppSet;
  const auto loaded = whiteAppSet ? setOf(*whiteAppSet) : std::unordered_set<std::string_view>{};
  for (const std::string& entry : slxChatApps) {
    if (loaded.contains(entry)) continue;
    if (!result) result.emplace();
    result->push_back(entry);
  }
  return result;
}

std::string formatList(const TextList& list) {
  std::string line = "[";
  if (list) {
    for (size_t i = 0; i < list->size(); ++i) {
      if (i > 0) line.push_back(' ');
      line.append((*list)[i]);
    }
  }
  line.push_back(']');
  return line;
}

bool freezer(const FreezerSetting& setting, std::string_view unmatched, const TextList& newWhiteAppSet) {
  auto fields = fieldsOf(setting);
  for (ConstField& field : fields)
    if (field.key == "whiteAppSet") field.target = &newWhiteAppSet;
  const bool saved = saveFields(kFreezerConfigPath, fields, unmatched);
  printLine(formatList(newWhiteAppSet));
  return saved;
}

}  // namespace slx
