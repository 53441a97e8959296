#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "config/records.h"
#include "platform/result.h"

namespace slx {

// The whitelist entries for the blacklist's names, in blacklist order: "0#"
// (user 0) followed by each name, a name listed twice giving two entries.
std::vector<std::string> buildChatApps(const TextList& blacklist);

// The whitelist as loaded, less every entry (every copy of it) that stands in
// `slxChatApps`. Always a present list.
TextList removeFromWhitelist(const TextList& whiteAppSet, const std::vector<std::string>& slxChatApps);

// The whitelist as loaded, followed by the entries of `slxChatApps` it lacked,
// in their order (an entry listed twice there is added twice). Absent only
// when it was absent and there is nothing to add.
TextList addToWhitelist(const TextList& whiteAppSet, const std::vector<std::string>& slxChatApps);

// "[a b]", "[]" for an empty or absent list. An entry that holds what a
// terminal would act on or hide (a control character, an escape sequence, an
// invisible format character) or a quotation mark or backslash is shown as
// quote() gives it: [0#com.a "0#com.b\x1b[2J"].
std::string formatList(const TextList& list);

// Puts the new whitelist into the configuration as loaded and saves that,
// followed by the unknown members. Returns what went wrong with the save.
Result<void> saveWhitelist(FreezerSetting& setting, TextList newWhiteAppSet, std::string_view unknownMembers);

}  // namespace slx
