#include "config/whitelist.h"

#include "config/config_file.h"
#include "platform/output.h"
#include "platform/view_set.h"

namespace slx {
namespace {

ViewSet setOf(const std::vector<std::string>& entries) {
  ViewSet set(entries.size());
  set.insertEach(entries);
  return set;
}

}  // namespace

TextList removeFromWhitelist(const TextList& whiteAppSet, const std::vector<std::string>& slxChatApps) {
  std::vector<std::string> kept;
  if (!whiteAppSet) return kept;
  const ViewSet blacklisted = setOf(slxChatApps);
  kept.reserve(whiteAppSet->size());
  blacklisted.lookUpEach(*whiteAppSet, [&](size_t i, bool found) {
    if (!found) kept.push_back((*whiteAppSet)[i]);
  });
  return kept;
}

TextList addToWhitelist(const TextList& whiteAppSet, const std::vector<std::string>& slxChatApps) {
  if (!whiteAppSet && slxChatApps.empty()) return std::nullopt;
  const ViewSet loaded = whiteAppSet ? setOf(*whiteAppSet) : ViewSet(0);
  // Room for every addition up front, so the copied entries are never moved.
  TextList result(std::in_place);
  const size_t loadedCount = whiteAppSet ? whiteAppSet->size() : 0;
  result->reserve(loadedCount + slxChatApps.size());
  if (whiteAppSet) result->assign(whiteAppSet->begin(), whiteAppSet->end());
  loaded.lookUpEach(slxChatApps, [&](size_t i, bool found) {
    if (!found) result->push_back(slxChatApps[i]);
  });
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
