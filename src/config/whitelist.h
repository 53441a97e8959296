#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "config/records.h"

namespace slx {

// The whitelist as loaded, less every entry (every copy of it) that stands in
// `slxChatApps`. Always a present list.
TextList removeFromWhitelist(const TextList& whiteAppSet, const std::vector<std::string>& slxChatApps);

// The whitelist as loaded, followed by the entries of `slxChatApps` it lacked,
// in their order (an entry listed twice there is added twice). Absent only
// when it was absent and there is nothing to add.
TextList addToWhitelist(const TextList& whiteAppSet, const std::vector<std::string>& slxChatApps);

// "[a b]", "[]" for an empty or absent list.
std::string formatList(const TextList& list);

// Saves the freezer configuration with its whitelist replaced by
// `newWhiteAppSet` (the other members as loaded, then the carried-over
// members), then prints the new whitelist. Returns false when the save failed.
bool freezer(const FreezerSetting& setting, std::string_view unmatched, const TextList& newWhiteAppSet);

}  // namespace slx
