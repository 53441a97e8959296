#include "json/number.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace slx::json {
namespace {

std::uint64_t bits(double d) { return std::bit_cast<std::uint64_t>(d); }

std::string written(double d) {
  std::string out;
  appendNumber(out, d);
  return out;
}

TEST(ParseNumber, GivesTheNearestDouble) {
  const struct {
    std::string_view literal;
    double value;
  } cases[] = {
      {"0", 0.0},
      {"-0", -0.0},
      {"1", 1.0},
      {"1.0", 1.0},
      {"1E3", 1000.0},
      {"1e+3", 1000.0},
      {"-2.5e-3", -0.0025},
      {"0.1", 0.1},
      {"9007199254740993", 9007199254740992.0},  // ties to even
      {"1.7976931348623157e308", std::numeric_limits<double>::max()},
      {"1.7976931348623158e308", std::numeric_limits<double>::max()},  // still rounds down
      {"5e-324", std::numeric_limits<double>::denorm_min()},
      {"2.2250738585072014e-308", std::numeric_limits<double>::min()},
      {"1e-310", 1e-310},  // subnormal: held, not flushed to zero
      {"3e-324", std::numeric_limits<double>::denorm_min()},
      // Too small to be held: zero, keeping the sign.
      {"1e-400", 0.0},
      {"-1e-400", -0.0},
      {"2e-324", 0.0},
      {"0.000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000001e5",
       0.0},
      {"1e-99999999999999999999", 0.0},
      {"0e99999", 0.0},
  };
  for (const auto& c : cases) {
    const std::optional<double> got = parseNumber(c.literal);
    ASSERT_TRUE(got) << c.literal;
    EXPECT_EQ(bits(*got), bits(c.value)) << c.literal << " gave " << *got;
  }
}

TEST(ParseNumber, RefusesMagnitudesBeyondTheLargestDouble) {
  for (std::string_view literal : {"1e999", "-1e999", "1.8e308", "1.7976931348623159e308", "0.5e310", "1e99999999999999999999",
                                   "1000000000000000000000000000000000000000000000000000000000000000000000000000000"
                                   "0000000000000000000000000000000000000000000000000000000000000000000000000000000"
                                   "0000000000000000000000000000000000000000000000000000000000000000000000000000000"
                                   "0000000000000000000000000000000000000000000000000000000000000000000000000000000"}) {
    EXPECT_EQ(parseNumber(literal), std::nullopt) << literal;
  }
}

TEST(AppendNumber, ShortestFormPlainOrExponent) {
  const struct {
    double value;
    std::string_view text;
  } cases[] = {
      {0.0, "0"},
      {-0.0, "-0"},
      {1.0, "1"},
      {-1.0, "-1"},
      {1.5, "1.5"},
      {100.0, "100"},
      {0.5, "0.5"},
      {0.1, "0.1"},
      {1.0 / 3, "0.3333333333333333"},
      {123456789.125, "123456789.125"},
      {9007199254740993.0, "9007199254740992"},
      {999999999999999868928.0, "999999999999999900000"},
      {200000000000000098304.0, "200000000000000100000"},
      {1e20, "100000000000000000000"},
      {123456789012345678901.0, "123456789012345680000"},
      {1e21, "1e+21"},
      {-1e21, "-1e+21"},
      {1.5e300, "1.5e+300"},
      {1e-6, "0.000001"},
      {1.25e-6, "0.00000125"},
      {1e-7, "1e-7"},
      {-1e-7, "-1e-7"},
      {1.5e-7, "1.5e-7"},
      {2.5e-10, "2.5e-10"},
      {9.99999e-7, "9.99999e-7"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
  };
  for (const auto& c : cases) EXPECT_EQ(written(c.value), c.text) << c.text;
}

TEST(AppendNumber, AppendsToWhatIsThere) {
  std::string out = "[1,";
  appendNumber(out, 2);
  EXPECT_EQ(out, "[1,2");
}

TEST(AppendNumber, ReadsBackAsTheSameDouble) {
  // A spread of awkward values: every written form must parse back bit for bit.
  double values[] = {0.1 + 0.2, 1e23, 4.35, 2.0 / 3, 1e-5, 123e-20, 5e-324, 1.7976931348623157e308,
                     -8.98846567431158e307, 0.000001, 9.999999999999999e20, 1e21 - 65536 * 2};
  for (double v : values) {
    const std::string text = written(v);
    const std::optional<double> back = parseNumber(text);
    ASSERT_TRUE(back) << text;
    EXPECT_EQ(bits(*back), bits(v)) << text;
  }
}

}  // namespace
}  // namespace slx::json
