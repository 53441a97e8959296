#include "platform/quote.h"

#include <gtest/gtest.h>

namespace slx {
namespace {

TEST(Quote, EscapesWhatCannotBePrinted) {
  const struct {
    std::string_view in;
    std::string_view out;
  } cases[] = {
      {"yes", R"("yes")"},
      {"", R"("")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {std::string_view("\0\a\b\f\n\r\t\v\x1b\x7f", 10), R"("\x00\a\b\f\n\r\t\v\x1b\x7f")"},
      {"caf\xc3\xa9 \xe2\x9c\x93", "\"caf\xc3\xa9 \xe2\x9c\x93\""},
      {"\xc2\xa0\xc2\x85\xe2\x80\xa8\xef\xbb\xbf", R"("\u00a0\u0085\u2028\ufeff")"},
      {"\xf3\xb0\x80\x80", R"("\U000f0000")"},
      {"\xff\xc3", R"("\xff\xc3")"},
      {"'", R"("'")"},
  };
  for (const auto& c : cases) EXPECT_EQ(quote(c.in), c.out) << c.in;
}

// Bytes that don't form a valid, shortest-form, non-surrogate character are
// escaped one by one, while the valid characters around them stay whole.
TEST(Quote, InvalidUtf8ByteByByte) {
  const struct {
    std::string_view in;
    std::string_view out;
  } cases[] = {
      {"\xed\xa0\x80", R"("\xed\xa0\x80")"},              // a surrogate
      {"\xc0\x80", R"("\xc0\x80")"},                      // an overlong NUL
      {"\xf4\x90\x80\x80", R"("\xf4\x90\x80\x80")"},      // beyond U+10FFFF
      {"a\xe2\x9c", R"("a\xe2\x9c")"},                    // cut short at the end
      {"\xe2\x9c\xc3\xa9", "\"\\xe2\\x9c\xc3\xa9\""},        // cut short, then a valid é
      {"\xef\xbf\xbd", "\"\xef\xbf\xbd\""},              // U+FFFD itself is printable
      {"\xf0\x9f\x98\x80" "e\xcc\x81", "\"\xf0\x9f\x98\x80" "e\xcc\x81\""},  // beyond U+FFFF; a combining mark
      {"\xe2\x80\x8b", R"("\u200b")"},                  // zero width space
  };
  for (const auto& c : cases) EXPECT_EQ(quote(c.in), c.out) << c.out;
}

// The check that spares an entry the quoting must agree with the quoting.
TEST(QuotesAsItself, ExactlyWhenQuoteOnlyAddsTheQuotationMarks) {
  const std::string_view cases[] = {
      "",          "com.example.chat", "0#a b",         "caf\xc3\xa9",   "\xe4\xb8\xad\xe6\x96\x87",
      "\xef\xbf\xbd", "a\"b",            "a\\b",          "a\x1b[2J",       "a\nb",
      "a\x7f",      "a\xc2\x85",         "\xe2\x80\xae",  "\xe2\x80\x8b", "\xc2\xa0",
      "\xff",       "a\xe2\x9c",         "\xf3\xb0\x80\x80",
  };
  for (const std::string_view text : cases) {
    const bool unchanged = quote(text) == "\"" + std::string(text) + "\"";
    EXPECT_EQ(quotesAsItself(text), unchanged) << quote(text);
  }
}

TEST(QuoteByte, ShowsTheByteAsTheCharacterOfTheSameCode) {
  const struct {
    unsigned char in;
    std::string_view out;
  } cases[] = {
      {'x', "'x'"},   {'"', "'\"'"},      {'\'', R"('\'')"},     {'\\', R"('\\')"},
      {'\n', R"('\n')"}, {0x00, R"('\x00')"}, {0xef, "'\xc3\xaf'"}, {0x85, R"('\u0085')"},
  };
  for (const auto& c : cases) EXPECT_EQ(quoteByte(c.in), c.out) << int(c.in);
}

}  // namespace
}  // namespace slx
