#pragma once

#include <string>

namespace slx {

// How a step of the run ended, which decides whether the run goes on and how
// it ends. The steps live in their own folders; what their results mean for
// the run is decided here, beside the run sequence that reads them.
struct StepResult {
  enum class Kind {
    Done,     // all the step was asked to do
    Failed,   // part of it wasn't done, as the step printed; the run goes on and ends with status 1
    Stopped,  // nothing more can be done: the run ends at once with status 1
  };
  Kind kind = Kind::Done;
  // Stopped: the run's fatal line, or empty when the step printed why itself.
  std::string fatal;

  bool done() const { return kind == Kind::Done; }
  bool stopped() const { return kind == Kind::Stopped; }
};

}  // namespace slx
