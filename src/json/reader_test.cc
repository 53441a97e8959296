#include "json/reader.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "config/records.h"
#include "json/writer.h"
#include "platform/result_testing.h"

namespace slx::json {
namespace {

using namespace std::string_literals;

template <class R>
std::optional<std::string> read(std::string_view text, R& record, std::string* unknownMembers = nullptr) {
  auto fields = fieldsOf(record);
  return words(readRecord(text, R::kName, fields, unknownMembers));
}

// A list of arbitrary values as the writer writes it, "null" when absent. The
// written text is canonical (numbers in their shortest form, -0 apart from 0,
// object members in the order the reader holds them), so comparing it compares
// the values.
std::string written(const ValueList& list) {
  if (!list) return "null";
  std::string out = "[";
  for (const Value& value : *list) {
    if (out.size() > 1) out.push_back(',');
    appendValue(out, value);
  }
  return out + "]";
}

std::string jsonText(std::string_view text) {
  std::string out;
  appendText(out, text);
  return out;
}

const std::string kEnd = "unexpected end of JSON input";

// ---------------------------------------------------------------------------
// Syntax

// The whole text is parsed before anything is bound (the syntax table itself
// is the parser's).
TEST(ReadRecordSyntax, ASyntaxErrorAnywhereWinsOverATypeMismatch) {
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {"{\"whiteAppSet\":\"a\"} x", "invalid character 'x' after top-level value"},
      {"{\"whiteAppSet\":\"a\",\"b\":[1,]}", "invalid character ']' looking for beginning of value"},
      {"{\"whiteAppSet\":1,\"x\":\"\\q\"}", "invalid character 'q' in string escape code"},
      {"{\"whiteAppSet\":[1],\"x\":tru", kEnd},
      {"[\"a\"", kEnd},
      {"\"a", kEnd},
      {"[1 2]", "invalid character '2' after array element"},
  };
  for (const auto& c : cases) {
    FreezerSetting s;
    EXPECT_EQ(read(c.text, s), c.error) << c.text;
  }
}

TEST(ReadRecordSyntax, AcceptsJsonWhiteSpaceAroundAndBetweenTokens) {
  APPList a;
  EXPECT_EQ(read(" \t\r\n{ \"blacklist\" :\n[ \"a\" ,\r\n\t\"b\" ] }\n\n", a), std::nullopt);
  EXPECT_EQ(a.Blacklist, TextList({"a", "b"}));
}

// ---------------------------------------------------------------------------
// Type rules

TEST(ReadRecordTypes, BlacklistValuesAndMemberNames) {
  const struct {
    std::string text;
    TextList expected;
  } cases[] = {
      {"null", std::nullopt},
      {"{}", std::nullopt},
      {"{\"blacklist\":null}", std::nullopt},
      {"{\"blacklist\":[]}", std::vector<std::string>{}},
      {"{\"blacklist\":[\"a\",\"b\",\"a\"]}", std::vector<std::string>{"a", "b", "a"}},
      {"{\"blacklist\":[\"a\",null,\"b\"]}", std::vector<std::string>{"a", "", "b"}},
      {"{\"blacklist\":[null]}", std::vector<std::string>{""}},
      // Names: exact, escaped, or equal under simple case folding.
      {"{\"bl\\u0061cklist\":[\"a\"]}", std::vector<std::string>{"a"}},
      {"{\"BLACKLIST\":[\"a\"]}", std::vector<std::string>{"a"}},
      {"{\"Blacklist\":[\"a\"]}", std::vector<std::string>{"a"}},
      {"{\"blac\\u212Alist\":[\"a\"]}", std::vector<std::string>{"a"}},  // Kelvin sign
      {"{\"blac\xE2\x84\xAAlist\":[\"a\"]}", std::vector<std::string>{"a"}},
      {"{\"blackli\\u017Ft\":[\"a\"]}", std::vector<std::string>{"a"}},  // long s
      // Lookalikes that don't fold onto ASCII, and near misses.
      {"{\"blackl\\u0130st\":[\"a\"]}", std::nullopt},
      {"{\"blackl\\u0131st\":[\"a\"]}", std::nullopt},
      {"{\"blac\\u212Blist\":[\"a\"]}", std::nullopt},
      {"{\"blacklis\":[\"a\"]}", std::nullopt},
      {"{\"blacklists\":[\"a\"]}", std::nullopt},
      {"{\"blacklist\\u0000\":[\"a\"]}", std::nullopt},
      {"{\" blacklist\":[\"a\"]}", std::nullopt},
      {"{\"black_list\":[\"a\"]}", std::nullopt},
      // The last occurrence wins, whichever spelling it uses.
      {"{\"blacklist\":[\"a\"],\"blacklist\":[\"b\"]}", std::vector<std::string>{"b"}},
      {"{\"blacklist\":[\"a\"],\"BlackList\":[\"c\"]}", std::vector<std::string>{"c"}},
      {"{\"BLACKLIST\":[\"c\"],\"blacklist\":[\"a\"]}", std::vector<std::string>{"a"}},
      {"{\"blacklist\":[\"a\"],\"blacklist\":null}", std::nullopt},
      {"{\"blacklist\":null,\"blacklist\":[]}", std::vector<std::string>{}},
      {"{\"blacklist\":[\"a\"],\"blacklist\":[]}", std::vector<std::string>{}},
      // Members the record doesn't list are skipped, whatever they hold.
      {"{\"other\":{\"blacklist\":[\"x\"]},\"n\":[1,{\"a\":true},1e999],\"s\":\"\\ud800\",\"blacklist\":[\"k\"]}",
       std::vector<std::string>{"k"}},
  };
  for (const auto& c : cases) {
    APPList a;
    ASSERT_EQ(read(c.text, a), std::nullopt) << c.text;
    EXPECT_EQ(a.Blacklist, c.expected) << c.text;
  }
}

TEST(ReadRecordTypes, FreezerSettingMembers) {
  FreezerSetting s;
  ASSERT_EQ(read(R"({"whiteProcessSet":[],"FREEZEMODE":"mode","ongoingAppSet":["o"],"playAppSet":null,)"
                 R"("whiteAppSet":["0#a",null],"blackPendingSet":[1,"x"],"unknown":5})",
                 s),
            std::nullopt);
  EXPECT_EQ(written(s.BlackPendingSet), R"([1,"x"])");
  EXPECT_EQ(s.FreezeMode, "mode");
  EXPECT_EQ(s.OngoingAppSet, TextList({"o"}));
  EXPECT_EQ(s.PlayAppSet, std::nullopt);
  EXPECT_EQ(s.WhiteAppSet, TextList({"0#a", ""}));
  EXPECT_EQ(written(s.WhiteProcessSet), "[]");
}

TEST(ReadRecordTypes, NullKeepsATextOrTruthValueAndClearsAList) {
  FreezerSetting s;
  ASSERT_EQ(read(R"({"freezeMode":"x","freezeMode":null,"whiteProcessSet":[1],"whiteProcessSet":null})", s),
            std::nullopt);
  EXPECT_EQ(s.FreezeMode, "x");
  EXPECT_EQ(s.WhiteProcessSet, std::nullopt);

  const struct {
    std::string text;
    bool expected;
  } cases[] = {
      {"null", false},
      {"{\"speedMode\":true}", true},
      {"{\"speedMode\":false}", false},
      {"{\"speedMode\":true,\"speedMode\":null}", true},
      {"{\"speedMode\":true,\"speedmode\":false}", false},
      {"{\"SPEEDMODE\":true}", true},
      {"{\"\\u017FpeedMode\":true}", true},
      {"{\"speed\\u004dode\":true}", true},
      {"{\"speedMode\":null}", false},
  };
  for (const auto& c : cases) {
    AdvanceSetting a;
    ASSERT_EQ(read(c.text, a), std::nullopt) << c.text;
    EXPECT_EQ(a.SpeedMode, c.expected) << c.text;
  }
}

template <class R>
void expectMismatches(std::initializer_list<std::pair<std::string, std::string>> cases) {
  for (const auto& [text, error] : cases) {
    R record;
    EXPECT_EQ(read(text, record), error) << text;
  }
}

TEST(ReadRecordTypes, MismatchesNameTheKindTheMemberAndTheType) {
  expectMismatches<APPList>({
      {"[]", "cannot unmarshal array into APPList of type object"},
      {"\"x\"", "cannot unmarshal string into APPList of type object"},
      {"5", "cannot unmarshal number into APPList of type object"},
      {"true", "cannot unmarshal bool into APPList of type object"},
      {"{\"blacklist\":\"a\"}", "cannot unmarshal string into APPList.blacklist of type list of text"},
      {"{\"blacklist\":{}}", "cannot unmarshal object into APPList.blacklist of type list of text"},
      {"{\"blacklist\":false}", "cannot unmarshal bool into APPList.blacklist of type list of text"},
      {"{\"BlackList\":7}", "cannot unmarshal number into APPList.blacklist of type list of text"},
      {"{\"blacklist\":[\"a\",1]}", "cannot unmarshal number into APPList.blacklist of type text"},
      {"{\"blacklist\":[[\"a\"]]}", "cannot unmarshal array into APPList.blacklist of type text"},
      {"{\"blacklist\":[{}]}", "cannot unmarshal object into APPList.blacklist of type text"},
      {"{\"blacklist\":[true]}", "cannot unmarshal bool into APPList.blacklist of type text"},
      {"{\"blacklist\":[1e999]}", "cannot unmarshal number into APPList.blacklist of type text"},
  });
  expectMismatches<AdvanceSetting>({
      {"{\"speedMode\":\"true\"}", "cannot unmarshal string into AdvanceSetting.speedMode of type truth value"},
      {"{\"speedMode\":1}", "cannot unmarshal number into AdvanceSetting.speedMode of type truth value"},
      {"{\"speedMode\":[]}", "cannot unmarshal array into AdvanceSetting.speedMode of type truth value"},
  });
  expectMismatches<FreezerSetting>({
      {"{\"freezeMode\":5}", "cannot unmarshal number into FreezerSetting.freezeMode of type text"},
      {"{\"freezeMode\":true}", "cannot unmarshal bool into FreezerSetting.freezeMode of type text"},
      {"{\"freezeMode\":{}}", "cannot unmarshal object into FreezerSetting.freezeMode of type text"},
      {"{\"blackPendingSet\":\"a\"}", "cannot unmarshal string into FreezerSetting.blackPendingSet of type list of values"},
      {"{\"whiteProcessSet\":{}}", "cannot unmarshal object into FreezerSetting.whiteProcessSet of type list of values"},
      {"{\"blackPendingSet\":[1e999]}",
       "cannot unmarshal number 1e999 into FreezerSetting.blackPendingSet of type number"},
      {"{\"whiteProcessSet\":[[{\"a\":-1.5E+400}]]}",
       "cannot unmarshal number -1.5E+400 into FreezerSetting.whiteProcessSet of type number"},
      // Of two mismatches the first in the text is reported.
      {"{\"whiteAppSet\":\"a\",\"freezeMode\":1}", "cannot unmarshal string into FreezerSetting.whiteAppSet of type list of text"},
      {"{\"freezeMode\":1,\"whiteAppSet\":\"a\"}", "cannot unmarshal number into FreezerSetting.freezeMode of type text"},
      {"{\"freezeMode\":1,\"blackPendingSet\":[1e999]}", "cannot unmarshal number into FreezerSetting.freezeMode of type text"},
      {"{\"blackPendingSet\":[2e308],\"freezeMode\":1}",
       "cannot unmarshal number 2e308 into FreezerSetting.blackPendingSet of type number"},
      {"{\"playAppSet\":[\"a\",2,true]}", "cannot unmarshal number into FreezerSetting.playAppSet of type text"},
  });
}

TEST(ReadRecordTypes, TinyNumbersBecomeSignedZero) {
  FreezerSetting s;
  ASSERT_EQ(read(R"({"blackPendingSet":[1e-400,-1e-400,5e-324]})", s), std::nullopt);
  EXPECT_EQ(written(s.BlackPendingSet), "[0,-0,5e-324]");
}

// ---------------------------------------------------------------------------
// Strings

TEST(ReadRecordStrings, EscapesSurrogatesAndInvalidBytes) {
  const std::string fffd = "\xEF\xBF\xBD";
  const struct {
    std::string json;  // between the quotation marks
    std::string text;
  } cases[] = {
      {"plain", "plain"},
      {"", ""},
      {R"(\"\\\/\b\f\n\r\t)", "\"\\/\b\f\n\r\t"},
      {R"(\u0041\u00e9\u20AC\u00E9)", "A\xC3\xA9\xE2\x82\xAC\xC3\xA9"},
      {R"(\u0000)", "\0"s},
      {R"(a\u0000b)", "a\0b"s},
      {R"(\ud83d\ude00)", "\xF0\x9F\x98\x80"},
      {R"(\uD83D\uDE00)", "\xF0\x9F\x98\x80"},
      {R"(\udbff\udfff)", "\xF4\x8F\xBF\xBF"},
      {R"(\ud800)", fffd},
      {R"(\udc00)", fffd},
      {R"(\ud800x)", fffd + "x"},
      {R"(\ud800\n)", fffd + "\n"},
      {R"(\ud800\u0041)", fffd + "A"},
      {R"(\ud800\ud800\udc00)", fffd + "\xF0\x90\x80\x80"},
      {R"(\udc00\ud800)", fffd + fffd},
      {"\xF0\x9F\x98\x80\xE2\x82\xAC\xC3\xA9\x7F/", "\xF0\x9F\x98\x80\xE2\x82\xAC\xC3\xA9\x7F/"},
      // Every byte outside a valid UTF-8 sequence is one U+FFFD.
      {"\xFF", fffd},
      {"a\xE2\x82z", "a" + fffd + fffd + "z"},
      {"\xE2\x82", fffd + fffd},
      {"\xC0\xAF", fffd + fffd},                  // overlong
      {"\xED\xA0\x80", fffd + fffd + fffd},       // an encoded surrogate
      {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},  // beyond U+10FFFF
      {"\x80\xC3\xA9\xBF", fffd + "\xC3\xA9" + fffd},
  };
  for (const auto& c : cases) {
    FreezerSetting s;
    ASSERT_EQ(read("{\"freezeMode\":\"" + c.json + "\"}", s), std::nullopt) << c.json;
    EXPECT_EQ(s.FreezeMode, c.text) << c.json;
    // The same rules hold for list elements, arbitrary texts and object keys.
    FreezerSetting t;
    const std::string q = "\"" + c.json + "\"";
    ASSERT_EQ(read("{\"whiteAppSet\":[" + q + "],\"blackPendingSet\":[" + q + ",{" + q + ":" + q + "}]}", t),
              std::nullopt)
        << c.json;
    EXPECT_EQ(t.WhiteAppSet, TextList({c.text})) << c.json;
    const std::string w = jsonText(c.text);
    EXPECT_EQ(written(t.BlackPendingSet), "[" + w + ",{" + w + ":" + w + "}]") << c.json;
  }
}

// ---------------------------------------------------------------------------
// Arbitrary values

TEST(ReadRecordValues, TakesEveryKindAndSortsObjectKeys) {
  FreezerSetting s;
  ASSERT_EQ(read(R"({"blackPendingSet":[null,true,false,0,-0,1.5,-2e3,"s",[],{},[1,[2,[]]],)"
                 R"({"b":1,"a":2,"B":3,"a":4,"\u00e9":5,"z":6,"\u0062":7},)"
                 R"({"k":{"z":[{"q":null,"p":0}],"y":{}}}]})",
                 s),
            std::nullopt);
  EXPECT_EQ(written(s.BlackPendingSet), R"([null,true,false,0,-0,1.5,-2000,"s",[],{},[1,[2,[]]],)"
                                        // Byte order of the keys: capitals first, é (C3 A9) last; the last duplicate wins.
                                        "{\"B\":3,\"a\":4,\"b\":7,\"z\":6,\"\xC3\xA9\":5},"
                                        R"({"k":{"y":{},"z":[{"p":0,"q":null}]}}])");
}

TEST(ReadRecordValues, LargeObjectsSortByKeyAndKeepTheLastDuplicate) {
  // Keys "k29" down to "k00", then "k05" to "k00" again with new values.
  std::string json = "{\"whiteProcessSet\":[{";
  for (int i = 29; i >= 0; --i) json += "\"k" + std::to_string(i / 10) + std::to_string(i % 10) + "\":" + std::to_string(i) + ",";
  for (int i = 5; i >= 0; --i) json += "\"k0" + std::to_string(i) + "\":" + std::to_string(100 + i) + (i ? "," : "");
  json += "}]}";
  std::string expected = "[{";
  for (int i = 0; i < 30; ++i)
    expected += "\"k" + std::to_string(i / 10) + std::to_string(i % 10) + "\":" + std::to_string(i < 6 ? 100 + i : i) + (i < 29 ? "," : "");
  expected += "}]";
  FreezerSetting s;
  ASSERT_EQ(read(json, s), std::nullopt);
  EXPECT_EQ(written(s.WhiteProcessSet), expected);
}

// ---------------------------------------------------------------------------
// Unknown members

TEST(ReadRecordUnknownMembers, CollectedAsTheyStoodWithoutWhiteSpace) {
  const struct {
    std::string text;
    std::string unknownMembers;
  } cases[] = {
      {"null", ""},
      {"{}", ""},
      {"{\"blacklist\":[\"a\"]}", ""},
      {"{ \"x\" : 1 ,\n\t\"blacklist\" : [ \"a\" ] ,\r\n \"y\" : { \"p\" : [ 1 , \"a b\" ] , \"q\":{} } , \"x\" : 2 }",
       "\"x\":1,\"y\":{\"p\":[1,\"a b\"],\"q\":{}},\"x\":2"},
      // Keys and values keep their escapes, number spellings and string contents.
      {R"({"\u0078":"a\/b\u0041","n":1.0E+3,"big":1e999,"neg":-0,"t":[true,false,null]})",
       R"("\u0078":"a\/b\u0041","n":1.0E+3,"big":1e999,"neg":-0,"t":[true,false,null])"},
      {R"({"q" : "a\" b" , "r" : "\\" , "s":"\\\" x"})", R"("q":"a\" b","r":"\\","s":"\\\" x")"},
      {"{\"raw\":\"\xFF \xC3\xA9\"}", "\"raw\":\"\xFF \xC3\xA9\""},
      // Members matched in any letter case are the record's own.
      {"{\"BLACKLIST\":[\"a\"],\"z\":true,\"blac\\u212Alist\":null,\"Blacklist\":[]}", "\"z\":true"},
      {"{\"blacklis\":0,\"blacklistx\":0}", "\"blacklis\":0,\"blacklistx\":0"},
  };
  for (const auto& c : cases) {
    APPList a;
    std::string unknownMembers = "left from before";
    ASSERT_EQ(read(c.text, a, &unknownMembers), std::nullopt) << c.text;
    EXPECT_EQ(unknownMembers, c.unknownMembers) << c.text;
  }
}

TEST(ReadRecordUnknownMembers, NothingIsCollectedWhenTheLoadFails) {
  for (std::string text : {"{\"x\":1,\"blacklist\":\"a\"}", "{\"x\":1,\"y\":[1,]}", "{\"x\":1}{}", "[{\"x\":1}]"}) {
    APPList a;
    std::string unknownMembers = "before";
    EXPECT_NE(read(text, a, &unknownMembers), std::nullopt) << text;
    EXPECT_EQ(unknownMembers, "before") << text;
  }
}

TEST(KeyMatchesFolded, SimpleCaseFoldingOntoAsciiKeys) {
  const struct {
    std::string name;
    std::string key;
    bool match;
  } cases[] = {
      {"speedmode", "speedMode", true},
      {"SPEEDMODE", "speedMode", true},
      {"\xC5\xBFpeedMode", "speedMode", true},    // U+017F long s
      {"\xC5\xBFPEEDMODE", "speedMode", true},
      {"blac\xE2\x84\xAAlist", "blacklist", true},  // U+212A Kelvin sign
      {"\xE2\x84\xAA", "K", true},
      {"\xC4\xB0", "i", false},                     // U+0130
      {"\xC4\xB1", "i", false},                     // U+0131
      {"\xC5\xBF", "k", false},
      {"speedMod", "speedMode", false},
      {"speedModes", "speedMode", false},
      {"", "speedMode", false},
      {"speed mode", "speedMode", false},
      {"speed@ode", "speed`ode", false},  // neighbours of the letter ranges don't fold
      {"speed[ode", "speed{ode", false},
  };
  for (const auto& c : cases) EXPECT_EQ(keyMatchesFolded(c.name, c.key), c.match) << c.name << " / " << c.key;
}

}  // namespace
}  // namespace slx::json
