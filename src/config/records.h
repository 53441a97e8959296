#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "config/json_value.h"

namespace slx {

// A list is absent (JSON null) or present (a JSON array, maybe empty); the
// difference survives a load and a save.
using TextList = std::optional<std::vector<std::string>>;
using ValueList = std::optional<std::vector<json::Value>>;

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

// One member of a record as the JSON reader and writer see it: its key and a
// pointer to where its value lives. Const fields are for writing.
template <bool Const>
struct BasicField {
  template <class T>
  using Ptr = std::conditional_t<Const, const T*, T*>;
  std::string_view key;
  std::variant<Ptr<std::string>, Ptr<bool>, Ptr<TextList>, Ptr<ValueList>> target;
};
using Field = BasicField<false>;
using ConstField = BasicField<true>;

// The members of each record, in declaration order (the order a save writes).
template <class R>
  requires std::is_same_v<std::remove_const_t<R>, APPList>
auto fieldsOf(R& r) {
  using F = BasicField<std::is_const_v<R>>;
  return std::array{F{"blacklist", &r.Blacklist}};
}

template <class R>
  requires std::is_same_v<std::remove_const_t<R>, FreezerSetting>
auto fieldsOf(R& r) {
  using F = BasicField<std::is_const_v<R>>;
  return std::array{F{"blackPendingSet", &r.BlackPendingSet}, F{"freezeMode", &r.FreezeMode},
                    F{"ongoingAppSet", &r.OngoingAppSet},     F{"playAppSet", &r.PlayAppSet},
                    F{"whiteAppSet", &r.WhiteAppSet},         F{"whiteProcessSet", &r.WhiteProcessSet}};
}

template <class R>
  requires std::is_same_v<std::remove_const_t<R>, AdvanceSetting>
auto fieldsOf(R& r) {
  using F = BasicField<std::is_const_v<R>>;
  return std::array{F{"speedMode", &r.SpeedMode}};
}

}  // namespace slx
