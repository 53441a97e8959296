#pragma once

#include <array>
#include <string>
#include <string_view>
#include <type_traits>

#include "json/record.h"

namespace slx {

// The member types the JSON reader and writer fill and write.
using json::ConstField;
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
template <class R>
  requires std::is_same_v<std::remove_const_t<R>, APPList>
auto fieldsOf(R& r) {
  using F = json::BasicField<std::is_const_v<R>>;
  return std::array{F{"blacklist", &r.Blacklist}};
}

template <class R>
  requires std::is_same_v<std::remove_const_t<R>, FreezerSetting>
auto fieldsOf(R& r) {
  using F = json::BasicField<std::is_const_v<R>>;
  return std::array{F{"blackPendingSet", &r.BlackPendingSet}, F{"freezeMode", &r.FreezeMode},
                    F{"ongoingAppSet", &r.OngoingAppSet},     F{"playAppSet", &r.PlayAppSet},
                    F{"whiteAppSet", &r.WhiteAppSet},         F{"whiteProcessSet", &r.WhiteProcessSet}};
}

template <class R>
  requires std::is_same_v<std::remove_const_t<R>, AdvanceSetting>
auto fieldsOf(R& r) {
  using F = json::BasicField<std::is_const_v<R>>;
  return std::array{F{"speedMode", &r.SpeedMode}};
}

}  // namespace slx
