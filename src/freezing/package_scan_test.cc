#include "freezing/package_scan.h"

#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/line_reader.h"
#include "platform/output.h"
#include "platform/unique_fd.h"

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

// The split sees lines as the reader hands them over, so a CRLF file gives
// fields without the carriage return.
TEST(SplitPackageLine, LastFieldOfACrlfLineCarriesNoCarriageReturn) {
  UniqueFd fd(::memfd_create("packages.list", MFD_CLOEXEC));
  ASSERT_TRUE(fd.valid()) << std::strerror(errno);
  ASSERT_TRUE(writeAll(fd.get(), "com.a 10123\r\ncom.b 10124 0\r\n"));
  ASSERT_EQ(::lseek(fd.get(), 0, SEEK_SET), 0);
  LineReader reader(fd.get());
  std::string_view line;
  std::vector<std::string> uids;
  while (reader.next(&line) == LineReader::Status::Line) uids.emplace_back(splitPackageLine(line).uid);
  EXPECT_EQ(uids, (std::vector<std::string>{"10123", "10124"}));
}

}  // namespace
}  // namespace slx
