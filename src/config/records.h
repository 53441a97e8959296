#pragma once

#include <array>
#include <string>
#include <string_view>

#include "json/record.h"

namespace slx {

// The member types the JSON reader and writer fill and write.
using json::Field;
using json::TextList;
using json::ValueList;

// The user's blacklist, /sdcard/Android/slxhelper/blacklist.json.
struct APPList {
  static constexpr std::string_view kName = "APPList";
  TextList Blacklist;
};

// The host module's freezer configuration. The program only reads and
// replaces WhiteAppSet; the rest is held so that a save writes it back.
struct FreezerSetting {
  static constexpr std::string_view kName = "FreezerSetting";
  ValueList BlackPendingSet;
  std::string FreezeMode;
  TextList OngoingAppSet;
  TextList PlayAppSet;
  TextList WhiteAppSet;
  ValueList WhiteProcessSet;
};

// The host module's advance configuration.
struct AdvanceSetting {
  static constexpr std::string_view kName = "AdvanceSetting";
  bool SpeedMode = false;
};

// The members of each record, in declaration order (the order a save writes).
inline auto fieldsOf(APPList& r) { return std::array{Field{"blacklist", &r.Blacklist}}; }

inline auto fieldsOf(FreezerSetting& r) {
  return std::array{Field{"blackPendingSet", &r.BlackPendingSet}, Field{"freezeMode", &r.FreezeMode},
                    Field{"ongoingAppSet", &r.OngoingAppSet},     Field{"playAppSet", &r.PlayAppSet},
                    Field{"whiteAppSet", &r.WhiteAppSet},         Field{"whiteProcessSet", &r.WhiteProcessSet}};
}

inline auto fieldsOf(AdvanceSetting& r) { return std::array{Field{"speedMode", &r.SpeedMode}}; }

}  // namespace slx
