#include "config/speed_mode.h"

#include "config/config_file.h"

namespace slx {

Result<void> changeSpeedMode(AdvanceSetting& advanceSetting, bool status, std::string_view unknownMembers) {
  advanceSetting.SpeedMode = status;
  return saveConfig(kAdvanceConfigPath, advanceSetting, unknownMembers);
}

}  // namespace slx
