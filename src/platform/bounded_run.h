#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "platform/result.h"

namespace slx {

// The status a program ends with when it was stopped at its time limit, as
// timeout(1) gives it: no program the page runs ends with it on its own.
inline constexpr int kStoppedStatus = 124;

// Runs the program at `path` (no search of PATH) with `args` (argument zero
// first) for at most `limit`, and passes its standard output and error,
// merged, on to `out` as they come. The program gets this process's standard
// input and environment, a pipe of its own for its output and no other
// descriptor. Returns the status to end with: the program's exit status, 128
// and the signal's number when a signal ended it, or kStoppedStatus when the
// limit came first: it is sent SIGKILL then and not waited for, since a
// program held in the kernel by storage that doesn't answer (a hung FUSE
// daemon) ends only when the storage answers. Output that `out` refuses
// (its reader gone; SIGPIPE is ignored, as main() has it) is read and
// dropped, so that the program never waits on a full pipe. A failure to
// start it carries the error number of the call that failed, execve's
// included.
Result<int> runBounded(const std::string& path, const std::vector<std::string>& args,
                       std::chrono::milliseconds limit, int out);

}  // namespace slx
