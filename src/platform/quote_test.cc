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
