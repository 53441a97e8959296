#pragma once

#include <span>
#include <string>
#include <string_view>

namespace slx {

struct Options {
  bool freeze = false;
  bool unfreeze = false;
  bool speedon = false;
  bool speedoff = false;
};

struct CommandLine {
  // What the arguments ask for: a run, the usage listing, or (being wrong)
  // the message and the usage listing.
  enum class Request { Run, Help, Error };
  Request request = Request::Run;
  Options options;
  std::string message;  // for Error: the one-line reason
};

// Parses the arguments after the program's name. Options take one or two
// dashes and an optional "=value" from the true/false words; the last
// occurrence wins; the options end at "-", "--" (dropped) or the first word
// that isn't an option, and everything after is ignored.
CommandLine parseOptions(std::span<const std::string_view> args);

// The usage listing, options in byte order of their names, each line ended by
// a line feed.
std::string usage(std::string_view program);

}  // namespace slx
