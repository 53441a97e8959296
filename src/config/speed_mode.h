#pragma once

#include <string_view>

#include "config/records.h"
#include "platform/result.h"

namespace slx {

// Sets the speed mode of the advance configuration, freshly loaded with its
// unknown members, to `status` and saves it, whether or not the mode changes.
// Returns what went wrong with the save.
Result<void> changeSpeedMode(AdvanceSetting& advanceSetting, bool status, std::string_view unknownMembers);

}  // namespace slx
