#include "config/whitelist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace slx {
namespace {

using Entries = std::vector<std::string>;

const TextList kAbsent = std::nullopt;

std::string show(const TextList& list) {
  if (!list) return "null";
  std::string text = "{";
  for (const std::string& entry : *list) text.append("\"").append(entry).append("\" ");
  return text + "}";
}

struct UpdateCase {
  TextList whiteAppSet;
  Entries slxChatApps;
  TextList want;
};

TEST(BuildChatApps, OneUserZeroEntryPerBlacklistName) {
  EXPECT_EQ(buildChatApps(std::nullopt), std::vector<std::string>{});
  EXPECT_EQ(buildChatApps(std::vector<std::string>{}), std::vector<std::string>{});
  // Names as they stand: duplicates kept, an empty name gives "0#".
  EXPECT_EQ(buildChatApps(std::vector<std::string>{"com.b", "com.a", "com.b", "", "Com.A"}),
            (std::vector<std::string>{"0#com.b", "0#com.a", "0#com.b", "0#", "0#Com.A"}));
}

TEST(RemoveFromWhitelist, TakesOutEveryCopyOfABlacklistEntryAndNothingElse) {
  const UpdateCase cases[] = {
      // Every copy goes; duplicates of other entries, other user numbers and
      // other letter cases stay, in the whitelist's own order.
      {Entries{"0#z", "0#a", "0#b", "0#a", "0#c", "0#c", "10#a", "0#A"}, {"0#a"},
       Entries{"0#z", "0#b", "0#c", "0#c", "10#a", "0#A"}},
      {Entries{"0#a", "0#b"}, {"0#b", "0#a", "0#b"}, Entries{}},
      // Whole entries only: no prefix matches and nothing trimmed.
      {Entries{"0#com.a", "0#com.ab", " 0#com.a", "0#com.a "}, {"0#com.a"},
       Entries{"0#com.ab", " 0#com.a", "0#com.a "}},
      {Entries{"0#com.a"}, {"0#com.ab", "0#com."}, Entries{"0#com.a"}},
      // An empty blacklist keeps the list; the result is always present.
      {Entries{"0#a", "0#a"}, {}, Entries{"0#a", "0#a"}},
      {kAbsent, {"0#a"}, Entries{}},
      {kAbsent, {}, Entries{}},
      {Entries{}, {"0#a"}, Entries{}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(show(removeFromWhitelist(c.whiteAppSet, c.slxChatApps)), show(c.want)) << show(c.whiteAppSet);
}

TEST(AddToWhitelist, AppendsTheMissingBlacklistEntriesInBlacklistOrder) {
  const UpdateCase cases[] = {
      {kAbsent, {"0#b", "0#a"}, Entries{"0#b", "0#a"}},
      // An entry already there is not added again, however often the
      // blacklist names it; one that is missing is added as often as named.
      {Entries{"0#x", "0#a"}, {"0#a", "0#b", "0#a", "0#b", "0#c"}, Entries{"0#x", "0#a", "0#b", "0#b", "0#c"}},
      {Entries{"0#a", "0#a"}, {"0#a"}, Entries{"0#a", "0#a"}},
      // Another user number or letter case is another entry.
      {Entries{"10#a", "0#A"}, {"0#a"}, Entries{"10#a", "0#A", "0#a"}},
      {Entries{}, {"0#a"}, Entries{"0#a"}},
      // Nothing to add: the list as loaded, absent staying absent.
      {kAbsent, {}, kAbsent},
      {Entries{}, {}, Entries{}},
      {Entries{"0#b", "0#a"}, {}, Entries{"0#b", "0#a"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(show(addToWhitelist(c.whiteAppSet, c.slxChatApps)), show(c.want)) << show(c.whiteAppSet);
}

TEST(FormatList, EntriesAsTheyStandBetweenBrackets) {
  const struct {
    TextList list;
    std::string_view line;
  } cases[] = {
      {Entries{"0#com.a", "0#com.b"}, "[0#com.a 0#com.b]"},
      {Entries{"0#"}, "[0#]"},
      // A blank and printable non-ASCII can't steer a terminal.
      {Entries{"0#a b", "0#caf\xc3\xa9", "0#\xe4\xb8\xad\xe6\x96\x87"}, "[0#a b 0#caf\xc3\xa9 0#\xe4\xb8\xad\xe6\x96\x87]"},
      {Entries{}, "[]"},
      {kAbsent, "[]"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatList(c.list), c.line) << show(c.list);
}

// A name planted in the blacklist (or the host module's file) reaches the
// terminal only quoted: no escape sequence, no faked line, no reversed text.
TEST(FormatList, QuotesAnEntryThatWouldSteerTheTerminal) {
  const struct {
    std::string_view entry;
    std::string_view shown;
  } cases[] = {
      {"0#com.a\x1b]52;c;aGk=\x07", R"("0#com.a\x1b]52;c;aGk=\a")"},  // OSC 52: set the clipboard
      {"0#com.b\x1b[2J", R"("0#com.b\x1b[2J")"},                     // clear the screen
      {"0#x\nspeedmode turn on", R"("0#x\nspeedmode turn on")"},      // a faked line
      {"0#a\rb", R"("0#a\rb")"},
      {"0#a\x7f", R"("0#a\x7f")"},                                    // DEL
      {"0#a\xc2\x85", R"("0#a\u0085")"},                              // a C1 control, next line
      {"0#\xe2\x80\xaeppa.moc", R"("0#\u202eppa.moc")"},              // right-to-left override
      {"0#a\"b", R"("0#a\"b")"},
      {"0#a\\b", R"("0#a\\b")"},
      {"0#a\xff" "b", R"("0#a\xffb")"},                               // not UTF-8
  };
  for (const auto& c : cases) {
    const std::string line = formatList(Entries{"0#com.keep", std::string(c.entry), "0#com.z"});
    EXPECT_EQ(line, "[0#com.keep " + std::string(c.shown) + " 0#com.z]") << c.shown;
  }
}

}  // namespace
}  // namespace slx
