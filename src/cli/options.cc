#include "cli/options.h"

#include <algorithm>
#include <array>
#include <optional>

#include "platform/quote.h"

namespace slx {
namespace {

struct Flag {
  std::string_view name;
  std::string_view help;
  bool Options::*value;
};

// In order of registration; the usage listing sorts them.
constexpr std::array<Flag, 4> kOptions{{
    {"freeze", "Add the apps in lists to Slumbrix freeze list", &Options::freeze},
    {"unfreeze", "Remove the apps in list from Slumbrix freeze list", &Options::unfreeze},
    {"speedon", "Turn on the Slumbrix speedmode", &Options::speedon},
    {"speedoff", "Turn off the Slumbrix speedmode", &Options::speedoff},
}};

std::optional<bool> parseBool(std::string_view word) {
  for (std::string_view yes : {"1", "t", "T", "TRUE", "true", "True"})
    if (word == yes) return true;
  for (std::string_view no : {"0", "f", "F", "FALSE", "false", "False"})
    if (word == no) return false;
  return std::nullopt;
}

CommandLine error(std::string message) {
  CommandLine result;
  result.request = CommandLine::Request::Error;
  result.message = std::move(message);
  return result;
}

}  // namespace

CommandLine parseOptions(std::span<const std::string_view> args) {
  CommandLine result;
  for (const std::string_view arg : args) {
    if (arg.size() < 2 || arg[0] != '-') break;
    if (arg == "--") break;
    std::string_view name = arg.substr(arg[1] == '-' ? 2 : 1);
    if (name.empty() || name[0] == '-' || name[0] == '=') return error("bad flag syntax: " + std::string(arg));

    std::optional<std::string_view> value;
    if (const size_t eq = name.find('='); eq != std::string_view::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    const auto flag = std::find_if(kOptions.begin(), kOptions.end(), [&](const Flag& o) { return o.name == name; });
    if (flag == kOptions.end()) {
      if (name == "h" || name == "help") {
        result.request = CommandLine::Request::Help;
        return result;
      }
      return error("flag provided but not defined: -" + std::string(name));
    }
    const std::optional<bool> on = value ? parseBool(*value) : std::optional<bool>(true);
    if (!on) return error("invalid boolean value " + quote(*value) + " for -" + std::string(name) + ": parse error");
    result.options.*(flag->value) = *on;
  }
  return result;
}

std::string usage(std::string_view program) {
  std::array<Flag, kOptions.size()> sorted = kOptions;
  std::sort(sorted.begin(), sorted.end(), [](const Flag& a, const Flag& b) { return a.name < b.name; });
  std::string text = "Usage of " + std::string(program) + ":\n";
  for (const Flag& o : sorted) {
    text.append("  -").append(o.name).append("\n");
    text.append("    \t").append(o.help).append("\n");
  }
  return text;
}

}  // namespace slx
