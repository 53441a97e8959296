#include "config/speed_mode.h"

#include <string>

#include "config/config_file.h"
#include "platform/output.h"

namespace slx {

bool changeSpeedMode(bool status) {
  AdvanceSetting advanceSetting;
  std::string unmatched;
  loadConfig(kAdvanceConfigPath, advanceSetting, &unmatched);
  advanceSetting.SpeedMode = status;
  const bool saved = saveConfig(kAdvanceConfigPath, advanceSetting, unmatched);
  printLine(status ? "speedmode turn on" : "speedmode turn off");
  return saved;
}

}  // namespace slx
