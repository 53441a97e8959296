#pragma once

namespace slx {

// How a run of the tool ends, as its exit status. The page tells the user
// what each one means (module/webroot/exits.js), and a page test holds that
// table to this one: a status added here needs its words there.
enum class ExitStatus {
  Done = 0,     // everything asked was done, single process groups aside; also the usage listing
  Stopped = 1,  // a settings file couldn't be read or saved, or the package list read
  Options = 2,  // the options were refused; nothing was touched
};

}  // namespace slx
