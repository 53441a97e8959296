#pragma once

namespace slx {

// Loads the host module's advance configuration, sets its speed mode to
// `status`, saves it and confirms on standard output. A configuration that
// can't be loaded ends the run through the fatal exit. Returns false when the
// save failed (the confirmation is printed all the same).
bool changeSpeedMode(bool status);

}  // namespace slx
