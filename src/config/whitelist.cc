#include "config/whitelist.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_set>

#include "config/config_file.h"
#include "platform/output.h"
#include "platform/quote.h"

namespace slx {
namespace {

// Hashed, so that an update costs the same per entry whatever the lists' lengths.
std::unordered_set<std::string_view> setOf(const std::vector<std::string>& entries) {
  return std::unordered_set<std::string_view>(entries.begin(), entries.end());
}

// Printable ASCII but the quotation mark and the backslash: what every real
// package name is made of, and what quote() leaves as it is. Checked first,
// since quoting looks at each character closely and a whitelist is printed
// whole: quoting every entry made a typical run a third dearer.
constexpr std::array<bool, 256> kPlainAscii = [] {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x7f; ++c) plain[c] = c != '"' && c != '\\';
  return plain;
}();

bool plainAscii(std::string_view entry) {
  return std::all_of(entry.begin(), entry.end(), [](char c) { return kPlainAscii[static_cast<unsigned char>(c)]; });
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
      if (plainAscii(entry)) {
        line.append(entry);
        continue;
      }
      const std::string quoted = quote(entry);
      const bool plain = quoted.size() == entry.size() + 2 && quoted.compare(1, entry.size(), entry) == 0;
      line.append(plain ? entry : quoted);
    }
  }
  line.push_back(']');
  return line;
}

StepResult saveWhitelist(FreezerSetting& setting, TextList newWhiteAppSet, std::string_view unknownMembers) {
  setting.WhiteAppSet = std::move(newWhiteAppSet);
  const auto failure = saveConfig(kFreezerConfigPath, setting, unknownMembers);
  if (failure) printLine(*failure);
  printLine(formatList(setting.WhiteAppSet));
  return {failure ? StepResult::Kind::Failed : StepResult::Kind::Done, {}};
}

}  // namespace slx
