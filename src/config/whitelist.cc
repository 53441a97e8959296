#include "config/whitelist.h"

#include <string_view>
#include <unordered_set>

#include "config/config_file.h"
#include "platform/quote.h"

namespace slx {
namespace {

// Hashed, so that an update costs the same per entry whatever the lists' lengths.
std::unordered_set<std::string_view> setOf(const std::vector<std::string>& entries) {
  return std::unordered_set<std::string_view>(entries.begin(), entries.end());
}

}  // namespace

std::vector<std::string> buildChatApps(const TextList& blacklist) {
  std::vector<std::string> slxChatApps;
  if (!blacklist) return slxChatApps;
  for (const std::string& name : *blacklist) slxChatApps.push_back("0#" + name);
  return slxChatApps;
}

TextList removeFromWhitelist(const TextList& whiteAppSet, const std::vector<std::string>& slxChatApps) {
  std::vector<std::string> kept;
  if (!whiteAppSet) return kept;
  const auto blacklisted = setOf(slxChatApps);
  for (const std::string& entry : *whiteAppSet)
    if (!blacklisted.contains(entry)) kept.push_back(entry);
  return kept;
}

TextList addToWhitelist(const TextList& whiteAppSet, const std::vector<std::string>& slxChatApps) {
  if (!whiteAppSet && slxChatApps.empty()) return std::nullopt;
  // Only the entries as loaded count, not those added here.
  const auto loaded = whiteAppSet ? setOf(*whiteAppSet) : std::unordered_set<std::string_view>{};
  std::vector<std::string> result = whiteAppSet.value_or(std::vector<std::string>{});
  for (const std::string& entry : slxChatApps)
    if (!loaded.contains(entry)) result.push_back(entry);
  return result;
}

std::string formatList(const TextList& list) {
  std::string line = "[";
  if (list) {
    for (size_t i = 0; i < list->size(); ++i) {
      if (i > 0) line.push_back(' ');
      // Names come from the blacklist, which other apps can write, and from
      // the host module's file. No real package name needs quoting, so an
      // entry that would (an escape sequence, a line feed, a bidirectional
      // override) is shown quoted rather than let through to the terminal.
      const std::string& entry = (*list)[i];
      if (quotesAsItself(entry)) line.append(entry);
      else line.append(quote(entry));
    }
  }
  line.push_back(']');
  return line;
}

Result<void> saveWhitelist(FreezerSetting& setting, TextList newWhiteAppSet, std::string_view unknownMembers) {
  setting.WhiteAppSet = std::move(newWhiteAppSet);
  return saveConfig(kFreezerConfigPath, setting, unknownMembers);
}

}  // namespace slx
