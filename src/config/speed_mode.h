#pragma once

#include "cli/step_result.h"

namespace slx {

// Loads the host module's advance configuration, sets its speed mode to
// `status`, saves it and confirms on standard output (a failed save is
// printed before the confirmation, which follows all the same). Stopped, with
// the fatal line, when the configuration can't be loaded; Failed when it
// couldn't be saved.
StepResult changeSpeedMode(bool status);

}  // namespace slx
