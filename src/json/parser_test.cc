#include "json/parser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <variant>

#include "json/writer.h"
#include "platform/result_testing.h"

namespace slx::json {
namespace {

using namespace std::string_literals;

const std::string kEnd = "unexpected end of JSON input";

TEST(ParseSyntax, ReportsTheOffendingByteAndWhereItStood) {
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      // Nothing, or a value cut short.
      {"", kEnd},
      {" \t\r\n ", kEnd},
      {"{", kEnd},
      {"{\"freezeMode\"", kEnd},
      {"{\"freezeMode\":", kEnd},
      {"{\"freezeMode\":\"ab", kEnd},
      {"{\"freezeMode\":\"ab\\", kEnd},
      {"{\"freezeMode\":\"\\u12", kEnd},
      {"{\"x\":-", kEnd},
      {"{\"x\":1.", kEnd},
      {"{\"x\":1e", kEnd},
      {"{\"x\":1e+", kEnd},
      {"{\"x\":1", kEnd},
      {"{\"x\":tr", kEnd},
      {"nul", kEnd},
      {"{\"x\":[1", kEnd},
      {"{\"x\":[1,", kEnd},
      {"{\"x\":{\"y\":[]", kEnd},
      {"{\"blackPendingSet\":[{\"a\":1}", kEnd},
      // Where a value should begin.
      {"x", "invalid character 'x' looking for beginning of value"},
      {"+1", "invalid character '+' looking for beginning of value"},
      {".5", "invalid character '.' looking for beginning of value"},
      {"{\"x\":}", "invalid character '}' looking for beginning of value"},
      {"{\"x\":True}", "invalid character 'T' looking for beginning of value"},
      {"{\"x\":[1,]}", "invalid character ']' looking for beginning of value"},
      {"{\"x\":'a'}", "invalid character '\\'' looking for beginning of value"},
      {"\f{}", "invalid character '\\f' looking for beginning of value"},
      {"\xEF\xBB\xBF{}", "invalid character '\xC3\xAF' looking for beginning of value"},  // 'ï'
      // Object keys and what follows them.
      {"{,}", "invalid character ',' looking for beginning of object key string"},
      {"{\"a\":1,}", "invalid character '}' looking for beginning of object key string"},
      {"{'a':1}", "invalid character '\\'' looking for beginning of object key string"},
      {"{a:1}", "invalid character 'a' looking for beginning of object key string"},
      {"{\"a\" 1}", "invalid character '1' after object key"},
      {"{\"a\",1}", "invalid character ',' after object key"},
      {"{\"a\":1 \"b\":2}", "invalid character '\"' after object key:value pair"},
      {"{\"a\":1]", "invalid character ']' after object key:value pair"},
      {"{\"x\":[1 2]}", "invalid character '2' after array element"},
      {"{\"x\":[1}", "invalid character '}' after array element"},
      // Inside strings.
      {"{\"freezeMode\":\"a\nb\"}", "invalid character '\\n' in string literal"},
      {"{\"x\":\"a\tb\"}", "invalid character '\\t' in string literal"},
      {"{\"x\":\"\x01\"}", "invalid character '\\x01' in string literal"},
      {"{\"a\nb\":1}", "invalid character '\\n' in string literal"},
      {"{\"x\":\"\\q\"}", "invalid character 'q' in string escape code"},
      {"{\"x\":\"\\U0041\"}", "invalid character 'U' in string escape code"},
      {"{\"x\":\"\\'\"}", "invalid character '\\'' in string escape code"},
      {"{\"x\":\"\\u12g4\"}", "invalid character 'g' in \\u hexadecimal character escape"},
      {"{\"x\":\"\\ud800\\u12x4\"}", "invalid character 'x' in \\u hexadecimal character escape"},
      // Numbers.
      {"{\"x\":-a}", "invalid character 'a' in numeric literal"},
      {"{\"x\":--1}", "invalid character '-' in numeric literal"},
      {"{\"x\":1.e5}", "invalid character 'e' after decimal point in numeric literal"},
      {"{\"x\":1.}", "invalid character '}' after decimal point in numeric literal"},
      {"{\"x\":1e+x}", "invalid character 'x' in exponent of numeric literal"},
      {"{\"x\":1E}", "invalid character '}' in exponent of numeric literal"},
      {"{\"x\":01}", "invalid character '1' after object key:value pair"},
      // Literals.
      {"tx", "invalid character 'x' in literal true (expecting 'r')"},
      {"{\"x\":trUe}", "invalid character 'U' in literal true (expecting 'u')"},
      {"fals0", "invalid character '0' in literal false (expecting 'e')"},
      {"nil", "invalid character 'i' in literal null (expecting 'u')"},
      // After the one value.
      {"{}{}", "invalid character '{' after top-level value"},
      {"01", "invalid character '1' after top-level value"},
      {"{} x", "invalid character 'x' after top-level value"},
      {"null,", "invalid character ',' after top-level value"},
      {"{}\n\xEF\xBB\xBF", "invalid character '\xC3\xAF' after top-level value"},
      {"{}"s + '\0', "invalid character '\\x00' after top-level value"},
  };
  for (const auto& c : cases) {
    Document doc;
    EXPECT_EQ(words(parse(c.text, &doc)), c.error) << c.text;
  }
}

// What the binder and a save need of an object: its members in file order,
// duplicates and all, each with its key unescaped and its text as written;
// and every number too large to hold, in text order. The same at every depth.
TEST(ParseDocument, KeepsMembersAsWritten) {
  Document doc;
  ASSERT_EQ(
      words(parse(R"({ "b\u0061" : [ 1 , "x" ] ,"n":2e308, "o":{"z":1,"y":[-1e400, 1e999]} , "ba":null,"m":5})", &doc)),
      std::nullopt);
  const auto* top = std::get_if<Object>(&doc.value.data);
  ASSERT_NE(top, nullptr);
  const struct {
    std::string key;
    std::string text;
  } expected[] = {
      {"ba", R"("b\u0061" : [ 1 , "x" ])"},
      {"n", R"("n":2e308)"},
      {"o", R"("o":{"z":1,"y":[-1e400, 1e999]})"},
      {"ba", R"("ba":null)"},
      {"m", R"("m":5)"},
  };
  ASSERT_EQ(top->size(), std::size(expected));
  for (size_t i = 0; i < top->size(); ++i) {
    EXPECT_EQ((*top)[i].key, expected[i].key) << i;
    EXPECT_EQ((*top)[i].text, expected[i].text) << i;
  }
  std::string first;
  appendValue(first, (*top)[0].value);
  EXPECT_EQ(first, R"([1,"x"])");

  const Object& o = std::get<Object>((*top)[2].value.data);
  ASSERT_EQ(o.size(), 2u);
  EXPECT_EQ(o[0].text, R"("z":1)");
  EXPECT_EQ(o[1].text, R"("y":[-1e400, 1e999])");
  // A number too large holds an infinity, and its literal is noted.
  const auto* tooLarge = std::get_if<double>(&std::get<List>(o[1].value.data)[0].data);
  ASSERT_NE(tooLarge, nullptr);
  EXPECT_EQ(*tooLarge, -HUGE_VAL);
  EXPECT_EQ(doc.tooLarge, (std::vector<std::string_view>{"2e308", "-1e400", "1e999"}));
}

// Any other top-level value is parsed the same way.
TEST(ParseDocument, AnyOtherTopLevelValue) {
  const struct {
    std::string text;
    std::string written;
  } cases[] = {
      {"null", "null"},
      {" \"s\" ", "\"s\""},
      {"-5", "-5"},
      {"true", "true"},
      {R"([{"b":2,"a":[]},{}])", R"([{"a":[],"b":2},{}])"},
  };
  for (const auto& c : cases) {
    Document doc;
    ASSERT_EQ(words(parse(c.text, &doc)), std::nullopt) << c.text;
    std::string written;
    appendValue(written, doc.value);
    EXPECT_EQ(written, c.written) << c.text;
  }
  Document doc;
  ASSERT_EQ(words(parse(R"([{"a":1e999}])", &doc)), std::nullopt);
  EXPECT_EQ(doc.tooLarge, std::vector<std::string_view>{"1e999"});
}

}  // namespace
}  // namespace slx::json
