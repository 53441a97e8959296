#include "freezing/package_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace slx {
namespace {

TEST(SplitPackageLine, FieldsAtEverySingleSpace) {
  const struct {
    std::string_view line;
    std::string_view name;
    std::string_view uid;
  } cases[] = {
      {"com.a 10123 0 /data/user/0/com.a default:targetSdkVersion=33 3003", "com.a", "10123"},
      {"com.a 10123", "com.a", "10123"},
      {"com.a 10123 ", "com.a", "10123"},
      {"com.a 0010123 1", "com.a", "0010123"},
      // Two spaces in a row make an empty field, a leading space an empty name.
      {"com.a  10123 0", "com.a", ""},
      {" com.a 10123", "", "com.a"},
      {"  10123", "", ""},
      // No space: no uid field at all.
      {"com.a", "com.a", ""},
      {"", "", ""},
      // Only the blank separates; other white space belongs to the field.
      {"com.a\t10123 9", "com.a\t10123", "9"},
      {"com.a 10123\r", "com.a", "10123\r"},
  };
  for (const auto& c : cases) {
    const PackageLine got = splitPackageLine(c.line);
    EXPECT_EQ(got.name, c.name) << '"' << c.line << '"';
    EXPECT_EQ(got.uid, c.uid) << '"' << c.line << '"';
  }
}

}  // namespace
}  // namespace slx
