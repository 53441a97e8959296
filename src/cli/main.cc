#include <csignal>
#include <string_view>
#include <vector>

#include "cli/exit_status.h"
#include "cli/options.h"
#include "cli/run.h"
#include "page/backend.h"
#include "platform/output.h"

namespace {

constexpr std::string_view kBanner = "SlumbrixHelper v1.1 by VARNOKELTH";
constexpr std::string_view kDefaultName = "slxhelper";

}  // namespace

int main(int argc, char** argv) {
  // A reader that went away (a script that stopped reading, `| head`) must not
  // stop a run half way: the lines are then lost, the work is done all the
  // same. Ignoring a signal can't fail for a valid signal number.
  (void)std::signal(SIGPIPE, SIG_IGN);
  const bool named = argc > 0 && argv[0] != nullptr;
  const std::string_view program = named ? std::string_view(argv[0]) : kDefaultName;
  std::vector<std::string_view> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);

  // Started through the module's link by that name, the binary is the
  // module page's backend: one request, one answer, no banner.
  if (slx::page::isBackendName(program)) return slx::page::serve(args);

  slx::printLine(kBanner);
  const slx::CommandLine commandLine = slx::parseOptions(args);
  switch (commandLine.request) {
    case slx::CommandLine::Request::Help:
      slx::printError(slx::usage(program));
      return static_cast<int>(slx::ExitStatus::Done);
    case slx::CommandLine::Request::Error:
      slx::printError(commandLine.message + "\n");
      slx::printError(slx::usage(program));
      return static_cast<int>(slx::ExitStatus::Options);
    case slx::CommandLine::Request::Run: break;
  }
  return static_cast<int>(slx::runSequence(commandLine.options));
}
