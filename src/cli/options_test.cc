#include "cli/options.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace slx {
namespace {

using Request = CommandLine::Request;

CommandLine parse(std::vector<std::string_view> args) { return parseOptions(args); }

std::string show(const std::vector<std::string_view>& args) {
  std::string text;
  for (std::string_view a : args) text.append("[").append(a).append("]");
  return text;
}

std::string show(const Options& o) {
  std::string text;
  if (o.freeze) text += "freeze ";
  if (o.unfreeze) text += "unfreeze ";
  if (o.speedon) text += "speedon ";
  if (o.speedoff) text += "speedoff ";
  return text;
}

Options with(bool freeze, bool unfreeze, bool speedon, bool speedoff) {
  return Options{freeze, unfreeze, speedon, speedoff};
}

TEST(Options, AcceptedCommandLinesSetTheRightValues) {
  const struct {
    std::vector<std::string_view> args;
    Options want;
  } cases[] = {
      {{}, with(false, false, false, false)},
      {{"-freeze"}, with(true, false, false, false)},
      {{"--freeze"}, with(true, false, false, false)},
      {{"-unfreeze", "--speedon", "-speedoff"}, with(false, true, true, true)},
      // Repeats are applied in turn: the last one wins, in either direction.
      {{"-freeze", "--freeze=0"}, with(false, false, false, false)},
      {{"--freeze=false", "-freeze"}, with(true, false, false, false)},
      {{"-speedon=1", "-speedon=f", "-speedon=T"}, with(false, false, true, false)},
      // A separate word is no value: it ends the options, so "false" doesn't
      // switch freeze off again.
      {{"-freeze", "false"}, with(true, false, false, false)},
      // The options end at a word, at "-" alone and at "--"; what follows is
      // ignored, even options and arguments that would be errors.
      {{"word", "-freeze"}, with(false, false, false, false)},
      {{"-", "-freeze"}, with(false, false, false, false)},
      {{"", "-freeze"}, with(false, false, false, false)},
      {{"--", "-freeze"}, with(false, false, false, false)},
      {{"-speedon", "--", "-nope", "---x", "-freeze=yes", "-h"}, with(false, false, true, false)},
      {{"-unfreeze", "x", "-nope", "-freeze=yes", "--help"}, with(false, true, false, false)},
  };
  for (const auto& c : cases) {
    const CommandLine got = parse(c.args);
    EXPECT_EQ(got.request, Request::Run) << show(c.args) << " " << got.message;
    EXPECT_EQ(show(got.options), show(c.want)) << show(c.args);
  }
}

TEST(Options, OnlyTheExactTruthWordsAreValues) {
  const std::string_view trueWords[] = {"1", "t", "T", "TRUE", "true", "True"};
  const std::string_view falseWords[] = {"0", "f", "F", "FALSE", "false", "False"};
  for (std::string_view dashes : {"-", "--"}) {
    for (std::string_view word : trueWords) {
      const std::string arg = std::string(dashes) + "speedoff=" + std::string(word);
      const CommandLine got = parse({"-speedoff=0", arg});
      EXPECT_EQ(got.request, Request::Run) << arg;
      EXPECT_TRUE(got.options.speedoff) << arg;
    }
    for (std::string_view word : falseWords) {
      const std::string arg = std::string(dashes) + "speedoff=" + std::string(word);
      const CommandLine got = parse({"-speedoff", arg});
      EXPECT_EQ(got.request, Request::Run) << arg;
      EXPECT_FALSE(got.options.speedoff) << arg;
    }
  }
}

TEST(Options, ErrorsNameTheFaultAndStopTheParseThere) {
  const struct {
    std::vector<std::string_view> args;
    std::string_view message;
  } cases[] = {
      // Values outside the word list, quoted with escapes.
      {{"-freeze=yes"}, R"(invalid boolean value "yes" for -freeze: parse error)"},
      {{"--freeze="}, R"(invalid boolean value "" for -freeze: parse error)"},
      {{"-unfreeze=tRUE"}, R"(invalid boolean value "tRUE" for -unfreeze: parse error)"},
      {{"-speedon= true"}, R"(invalid boolean value " true" for -speedon: parse error)"},
      {{"-speedoff=1=1"}, R"(invalid boolean value "1=1" for -speedoff: parse error)"},
      {{"-freeze=a\"b\\c\n\t\x01"}, R"(invalid boolean value "a\"b\\c\n\t\x01" for -freeze: parse error)"},
      {{"-freeze=\xff"}, R"(invalid boolean value "\xff" for -freeze: parse error)"},
      // Unknown names: as written before "=", shown after one dash.
      {{"-nope"}, "flag provided but not defined: -nope"},
      {{"--nope=1"}, "flag provided but not defined: -nope"},
      {{"-Freeze"}, "flag provided but not defined: -Freeze"},
      {{"-freez"}, "flag provided but not defined: -freez"},
      {{"-freeze-"}, "flag provided but not defined: -freeze-"},
      {{"-x=a=b"}, "flag provided but not defined: -x"},
      // Malformed arguments, shown whole.
      {{"---x"}, "bad flag syntax: ---x"},
      {{"---"}, "bad flag syntax: ---"},
      {{"-=x"}, "bad flag syntax: -=x"},
      {{"-="}, "bad flag syntax: -="},
      {{"--="}, "bad flag syntax: --="},
      {{"--=freeze"}, "bad flag syntax: --=freeze"},
      // The first error ends the parse: later help requests or errors don't
      // matter, earlier good options don't save it.
      {{"-freeze", "-nope", "-h"}, "flag provided but not defined: -nope"},
      {{"-freeze=yes", "-nope", "---x"}, R"(invalid boolean value "yes" for -freeze: parse error)"},
      {{"---x", "-freeze=yes"}, "bad flag syntax: ---x"},
  };
  for (const auto& c : cases) {
    const CommandLine got = parse(c.args);
    EXPECT_EQ(got.request, Request::Error) << show(c.args);
    EXPECT_EQ(got.message, c.message) << show(c.args);
  }
}

TEST(Options, HelpWithOneOrTwoDashesAndAnyValue) {
  const std::vector<std::string_view> cases[] = {
      {"-h"},         {"--h"},          {"-help"},           {"--help"},       {"-h=0"},
      {"--help=yes"}, {"-help="},       {"-freeze", "-h"},   {"-h", "-nope"},  {"-h", "-freeze=yes"},
  };
  for (const auto& args : cases) EXPECT_EQ(parse(args).request, Request::Help) << show(args);
  // Only the exact names.
  EXPECT_EQ(parse({"-H"}).request, Request::Error);
  EXPECT_EQ(parse({"-hel"}).request, Request::Error);
}

TEST(Options, UsageListsTheOptionsInByteOrder) {
  EXPECT_EQ(usage("/system/bin/slxhelper"),
            "Usage of /system/bin/slxhelper:\n"
            "  -freeze\n"
            "    \tAdd the apps in lists to Slumbrix freeze list\n"
            "  -speedoff\n"
            "    \tTurn off the Slumbrix speedmode\n"
            "  -speedon\n"
            "    \tTurn on the Slumbrix speedmode\n"
            "  -unfreeze\n"
            "    \tRemove the apps in list from Slumbrix freeze list\n");
}

}  // namespace
}  // namespace slx
