#include "config/speed_mode.h"

#include "config/config_file.h"
#include "platform/output.h"

namespace slx {

StepResult changeSpeedMode(bool status) {
  AdvanceSetting advanceSetting;
  std::string unknownMembers;
  if (auto failure = loadConfig(kAdvanceConfigPath, advanceSetting, &unknownMembers))
    return {StepResult::Kind::Stopped, std::move(*failure)};
  advanceSetting.SpeedMode = status;
  const auto saveFailure = saveConfig(kAdvanceConfigPath, advanceSetting, unknownMembers);
  if (saveFailure) printLine(*saveFailure);
  printLine(status ? "speedmode turn on" : "speedmode turn off");
  return {saveFailure ? StepResult::Kind::Failed : StepResult::Kind::Done, {}};
}

}  // namespace slx
