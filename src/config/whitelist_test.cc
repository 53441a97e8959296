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
      {Entries{"0#a b", "0#\"q\\"}, "[0#a b 0#\"q\\]"},
      {Entries{}, "[]"},
      {kAbsent, "[]"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatList(c.list), c.line) << show(c.list);
}

}  // namespace
}  // namespace slx
