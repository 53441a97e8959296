#pragma once

#include <optional>
#include <string>

namespace slx {

struct SpeedModeOutcome {
  // The advance configuration couldn't be loaded: the run ends with this.
  std::optional<std::string> loadFailure;
  bool saved = false;
};

// Loads the host module's advance configuration, sets its speed mode to
// `status`, saves it and confirms on standard output (a failed save is
// printed before the confirmation, which follows all the same).
SpeedModeOutcome changeSpeedMode(bool status);

}  // namespace slx
