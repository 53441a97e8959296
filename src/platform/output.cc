#include "platform/output.h"

#include <unistd.h>

#include <string>

#include "platform/file.h"

namespace slx {

void printLine(std::string_view text) {
  // A closed or full standard output leaves nowhere to report to; the run's
  // real work (freezing, saves) goes on regardless.
  std::string line(text);
  line.push_back('\n');
  (void)writeAll(STDOUT_FILENO, line, "standard output");
}

void printError(std::string_view text) { (void)writeAll(STDERR_FILENO, text, "standard error"); }

}  // namespace slx
