// The option parser on any argument vector (the input split at NUL bytes):
// help, an error with one of its messages, or a set of options; never a
// crash. The arguments after the point where the options end must not matter.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "cli/options.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

bool sameOptions(const slx::Options& a, const slx::Options& b) {
  return a.freeze == b.freeze && a.unfreeze == b.unfreeze && a.speedon == b.speedon && a.speedoff == b.speedoff;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> args;
  size_t start = 0;
  while (start <= input.size() && size > 0) {
    const size_t nul = input.find('\0', start);
    const size_t end = nul == std::string_view::npos ? input.size() : nul;
    args.push_back(input.substr(start, end - start));
    start = end + 1;
  }

  const slx::CommandLine result = slx::parseOptions(args);
  switch (result.request) {
    case slx::CommandLine::Request::Error: {
      const std::string_view message = result.message;
      if (!message.starts_with("flag provided but not defined: -") && !message.starts_with("bad flag syntax: ") &&
          !message.starts_with("invalid boolean value \""))
        fail("an error without one of the parser's messages");
      break;
    }
    case slx::CommandLine::Request::Help:
      if (!result.message.empty()) fail("help with a message");
      break;
    case slx::CommandLine::Request::Run: {
      // A word that ends the options: everything after it is ignored.
      std::vector<std::string_view> extended = args;
      extended.push_back("-nosuchoption");
      extended.push_back("--freeze=maybe");
      const slx::CommandLine again = slx::parseOptions(extended);
      const bool ended = !args.empty() && (args.back() == "--" || args.back() == "-" || !args.back().starts_with("-"));
      if (ended && (again.request != slx::CommandLine::Request::Run || !sameOptions(again.options, result.options)))
        fail("arguments after the end of the options changed the outcome");
      break;
    }
  }
  if (slx::usage("slxhelper").find("Usage of slxhelper:\n") != 0) fail("the usage listing lost its first line");
  return 0;
}
