#include "json/writer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "config/records.h"
#include "json/reader.h"
#include "platform/result_testing.h"

namespace slx::json {
namespace {

using namespace std::string_literals;

// The quotes come from appendText itself, so an empty text gives two bytes, not none.
std::string text(std::string_view s) {
  std::string out;
  appendText(out, s);
  return out;
}

// Takes a named record as well as a temporary such as FreezerSetting{}. Inside, `record` is an
// lvalue either way, and a temporary lives until the caller's full expression ends, so the fields
// stay usable throughout the write.
template <class R>
std::string write(R&& record, std::string_view unknownMembers = {}) {
  auto fields = fieldsOf(record);
  return writeRecord(fields, unknownMembers);
}

template <class R>
std::optional<std::string> read(std::string_view json, R& record, std::string* unknownMembers) {
  auto fields = fieldsOf(record);
  return words(readRecord(json, R::kName, fields, unknownMembers));
}

TEST(AppendText, EscapeTable) {
  const struct {
    // A std::string carries its length, so the case that starts with a NUL byte reaches appendText
    // whole; a plain char pointer would end there.
    std::string in;
    std::string out;
  } cases[] = {
      {"", R"("")"},
      {"plain text", R"("plain text")"},
      {"\"\\", R"("\"\\")"},
      {"\n\r\t", R"("\n\r\t")"},
      {"\b\f", R"("\u0008\u000c")"},
      {"\0\x01\x0b\x1a\x1f"s, R"("\u0000\u0001\u000b\u001a\u001f")"},
      {"<a href=\"x\">&amp;</a>", R"("\u003ca href=\"x\"\u003e\u0026amp;\u003c/a\u003e")"},
      {"\xE2\x80\xA8|\xE2\x80\xA9", R"("\u2028|\u2029")"},
      // The solidus, DEL and other non-ASCII characters stand as themselves,
      // also the neighbours of U+2028 and U+2029.
      {"a/b\x7f", "\"a/b\x7f\""},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xEF\xBB\xBF", "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xEF\xBB\xBF\""},
      {"\xE2\x80\xA7\xE2\x80\xAA\xC2\x85", "\"\xE2\x80\xA7\xE2\x80\xAA\xC2\x85\""},
      // A byte outside a valid UTF-8 sequence becomes \ufffd, one per byte.
      {"\xFF", R"("\ufffd")"},
      {"a\xE2\x82z", R"("a\ufffd\ufffdz")"},
      {"\xE2\x80", R"("\ufffd\ufffd")"},
      {"\xED\xA0\x80", R"("\ufffd\ufffd\ufffd")"},
      {"\xC3\xA9\x80<", R"("é\ufffd\u003c")"},
  };
  for (const auto& c : cases) EXPECT_EQ(text(c.in), c.out) << c.out;
}

// Callers such as pagedAnswer append keys to a half-built line, so what stands before must
// survive.
TEST(AppendText, AppendsToWhatIsThere) {
  std::string out = "x:";
  appendText(out, "<");
  EXPECT_EQ(out, R"(x:"\u003c")");
}

TEST(AppendValue, EveryKindCompactly) {
  Object members;
  members.push_back(Member{"<", Value(1.0)});
  members.push_back(Member{"e", Value(List())});
  members.push_back(Member{"o", Value(Object())});
  List items;
  // A Value made from nothing is null, the first item of the expected text.
  items.emplace_back();
  items.emplace_back(true);
  items.emplace_back(false);
  // Negative zero keeps its sign and is written as -0.
  items.emplace_back(-0.0);
  // The exponent form starts here: 1e20 is still written out with its 21 digits, as the round trip
  // below shows.
  items.emplace_back(1e21);
  // The suffix makes this a std::string. A bare literal is a pointer, which C++ converts to bool
  // more readily than to a class type.
  items.emplace_back("a&b"s);
  items.emplace_back(std::move(members));
  items.emplace_back(List());
  const Value list(std::move(items));

  std::string out;
  appendValue(out, list);
  EXPECT_EQ(out, R"([null,true,false,-0,1e+21,"a\u0026b",{"\u003c":1,"e":[],"o":{}},[]])");
}

// The braces take 2 bytes, the quoted key 11, the colon 1 and the value 4 or 5, which gives 18 or
// 19. A space or a line feed would break the sum.
TEST(WriteRecord, AdvanceSettingIsEighteenOrNineteenBytes) {
  AdvanceSetting a;
  a.SpeedMode = true;
  EXPECT_EQ(write(a), R"({"speedMode":true})");
  EXPECT_EQ(write(a).size(), 18u);
  a.SpeedMode = false;
  EXPECT_EQ(write(a), R"({"speedMode":false})");
  EXPECT_EQ(write(a).size(), 19u);
}

// A list has three states to keep apart: absent is written as null, present but empty as [], and
// filled with its items. The mode is a plain text and has no absent state, so its default is "".
TEST(WriteRecord, MembersInDeclarationOrderAbsentListsAsNull) {
  EXPECT_EQ(write(FreezerSetting{}),
            R"({"blackPendingSet":null,"freezeMode":"","ongoingAppSet":null,"playAppSet":null,)"
            R"("whiteAppSet":null,"whiteProcessSet":null})");
  EXPECT_EQ(write(APPList{}), R"({"blacklist":null})");

  FreezerSetting s;
  // The first emplace makes the list present and returns it; the second adds the item.
  s.BlackPendingSet.emplace().emplace_back(0.5);
  s.FreezeMode = "a\"<";
  s.OngoingAppSet.emplace();
  s.PlayAppSet = std::vector<std::string>{"", "x"};
  s.WhiteAppSet = std::vector<std::string>{"0#com.a", "0#com.b"};
  s.WhiteProcessSet.emplace();
  EXPECT_EQ(write(s), R"({"blackPendingSet":[0.5],"freezeMode":"a\"\u003c","ongoingAppSet":[],"playAppSet":["","x"],)"
                      R"("whiteAppSet":["0#com.a","0#com.b"],"whiteProcessSet":[]})");
}

TEST(WriteRecord, UnknownMembersFollowTheRecordsOwn) {
  EXPECT_EQ(write(AdvanceSetting{}, R"("x":1,"y":{"a":[]},"x":2)"), R"({"speedMode":false,"x":1,"y":{"a":[]},"x":2})");
  EXPECT_EQ(write(APPList{}, R"("b":"\u0041")"), R"({"blacklist":null,"b":"\u0041"})");
}

// Load, save, load again: the same unknown members, and the same record, as a
// second save gives the same bytes.
TEST(RoundTrip, LoadSaveLoadKeepsRecordAndUnknownMembers) {
  // A null document leaves the record at its defaults, and a null inside a list of texts becomes
  // "". Among the numbers, 100e-2 is saved as 1, while 1e-400 is too small for a double and
  // becomes 0; with a minus it becomes -0.
  const struct {
    std::string in;
    std::string saved;
  } cases[] = {
      {"null", R"({"blackPendingSet":null,"freezeMode":"","ongoingAppSet":null,"playAppSet":null,"whiteAppSet":null,)"
               R"("whiteProcessSet":null})"},
      {R"({"whiteAppSet":[],"playAppSet":null,"ongoingAppSet":["a",null]})",
       R"({"blackPendingSet":null,"freezeMode":"","ongoingAppSet":["a",""],"playAppSet":null,"whiteAppSet":[],)"
       R"("whiteProcessSet":null})"},
      // Numbers come back in their shortest form.
      {R"({"blackPendingSet":[1.0,1E3,0.0000001,1e21,-0,100e-2,1e20,0.000001,1.5e-7,2.5E-10,5e-324,1e-400,-1e-400]})",
       R"({"blackPendingSet":[1,1000,1e-7,1e+21,-0,1,100000000000000000000,0.000001,1.5e-7,2.5e-10,5e-324,0,-0],)"
       R"("freezeMode":"","ongoingAppSet":null,"playAppSet":null,"whiteAppSet":null,"whiteProcessSet":null})"},
      // Objects sorted by key bytes, capitals first; the last duplicate wins.
      {R"({"whiteProcessSet":[{"b":1,"a":{"y":2,"Y":3},"B":[{}],"a2":null,"b":true}]})",
       R"({"blackPendingSet":null,"freezeMode":"","ongoingAppSet":null,"playAppSet":null,"whiteAppSet":null,)"
       R"("whiteProcessSet":[{"B":[{}],"a":{"Y":3,"y":2},"a2":null,"b":true}]})"},
      // Texts: escapes resolved, then written by the table.
      {R"({"freezeMode":"\/\u0041\u00e9 é <>& \u2028 \b\u001F\ud83d\ude00\ud800"})",
       "{\"blackPendingSet\":null,\"freezeMode\":\"/A\xC3\xA9 \xC3\xA9 \\u003c\\u003e\\u0026 \\u2028 "
       "\\u0008\\u001f\xF0\x9F\x98\x80\xEF\xBF\xBD\",\"ongoingAppSet\":null,\"playAppSet\":null,"
       "\"whiteAppSet\":null,\"whiteProcessSet\":null}"},
      // Unknown members after the record's, compact, in file order, duplicates kept;
      // members matched in another letter case written once under the record's key.
      {"{\n  \"z\" : [ 1 , 2 ],\n  \"FreezeMode\" : \"m\",\n  \"a\" : { \"k\" : \"v w\" },\n  \"z\" : null\n}\n",
       R"({"blackPendingSet":null,"freezeMode":"m","ongoingAppSet":null,"playAppSet":null,"whiteAppSet":null,)"
       R"("whiteProcessSet":null,"z":[1,2],"a":{"k":"v w"},"z":null})"},
  };
  for (const auto& c : cases) {
    FreezerSetting first;
    std::string unknownMembers;
    ASSERT_EQ(read(c.in, first, &unknownMembers), std::nullopt) << c.in;
    const std::string saved = write(first, unknownMembers);
    EXPECT_EQ(saved, c.saved) << c.in;

    // A fresh record, so that a member lost in the saved text can't be covered by the first load.
    FreezerSetting second;
    std::string unknownMembersAgain;
    ASSERT_EQ(read(saved, second, &unknownMembersAgain), std::nullopt) << saved;
    // Compared as text: the first load has already made the members compact, so the second must
    // find nothing to change.
    EXPECT_EQ(unknownMembersAgain, unknownMembers) << c.in;
    EXPECT_EQ(write(second, unknownMembersAgain), saved) << c.in;
  }
}

// The record's own member stands between two unknown ones and in another letter case. Once it is
// taken out, the others must close up with a single comma between them and none at the ends.
TEST(RoundTrip, AdvanceSettingKeepsUnknownMembers) {
  AdvanceSetting a;
  std::string unknownMembers;
  ASSERT_EQ(read("{ \"lock\" : false, \"SPEEDMODE\" : true, \"level\" : 3 }", a, &unknownMembers), std::nullopt);
  EXPECT_EQ(write(a, unknownMembers), R"({"speedMode":true,"lock":false,"level":3})");
}

}  // namespace
}  // namespace slx::json
