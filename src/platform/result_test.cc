#include "platform/result.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace slx {
namespace {

// Two modules' reasons with the same values as each other and as error
// numbers: what a caller decides on must still tell them apart.
enum class FirstReason { A = 1, B = 2 };
enum class SecondReason { A = 1 };

TEST(Kind, ReasonsAndErrorNumbersNeverPassForEachOther) {
  const Kind first(FirstReason::A);
  const Kind second(SecondReason::A);
  const Kind eperm = Kind::system(EPERM);  // EPERM is 1, as both A's are

  EXPECT_TRUE(first.is(FirstReason::A));
  EXPECT_FALSE(first.is(FirstReason::B));
  EXPECT_FALSE(first.is(SecondReason::A));
  EXPECT_FALSE(second.is(FirstReason::A));
  EXPECT_FALSE(eperm.is(FirstReason::A));
  EXPECT_EQ(first.errnum(), 0);
  EXPECT_EQ(eperm.errnum(), EPERM);
  EXPECT_NE(first, second);
  EXPECT_NE(first, eperm);
  EXPECT_EQ(first, Kind(FirstReason::A));

  EXPECT_EQ(first.as<FirstReason>(), FirstReason::A);
  EXPECT_EQ(first.as<SecondReason>(), std::nullopt);
  EXPECT_EQ(eperm.as<FirstReason>(), std::nullopt);
}

TEST(Result, AValueOrAnErrorWithItsKind) {
  const Result<int> value = 7;
  ASSERT_TRUE(value);
  EXPECT_EQ(*value, 7);
  EXPECT_EQ(value.what(), "");

  const Result<int> failed = Error("open /x: permission denied", EACCES);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.what(), "open /x: permission denied");
  EXPECT_EQ(failed.error().kind.errnum(), EACCES);

  const Result<void> done;
  EXPECT_TRUE(done);
  const Result<void> refused = Error("the blacklist changed", FirstReason::B);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().kind.is(FirstReason::B));
  EXPECT_EQ(refused.what(), "the blacklist changed");
}

}  // namespace
}  // namespace slx
