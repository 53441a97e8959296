#include "config/speed_mode.h"

#include "config/config_file.h"
#include "platform/output.h"

namespace slx {

SpeedModeOutcome changeSpeedMode(bool status) {
  AdvanceSetting advanceSetting;
  std::string unmatched;
  if (auto failure = loadConfig(kAdvanceConfigPath, advanceSetting, &unmatched)) return {std::move(failure), false};
  advanceSetting.SpeedMode = status;
  const auto saveFailure = saveConfig(kAdvanceConfigPath, advanceSetting, unmatched);
  if (saveFailure) printLine(*saveFailure);
  printLine(status ? "speedmode turn on" : "speedmode turn off");
  return {std::nullopt, !saveFailure};
}

}  // namespace slx
