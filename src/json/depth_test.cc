// The deepest nesting the reader accepts must survive a read, a write and the
// teardown without running out of stack (the
// sanitizer build's larger frames included), and one level more must be
// refused with the depth error, whatever else the text holds.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "config/records.h"
#include "json/parser.h"
#include "json/reader.h"
#include "json/writer.h"
#include "platform/result_testing.h"

namespace slx::json {
namespace {

template <class R>
std::optional<std::string> read(std::string_view text, R& record, std::string* unknownMembers = nullptr) {
  auto fields = fieldsOf(record);
  return words(readRecord(text, R::kName, fields, unknownMembers));
}

// `levels` arrays, or objects that hold the next one at "a", the innermost
// one empty.
std::string nest(size_t levels, char open) {
  std::string text;
  for (size_t i = 1; i < levels; ++i) text += open == '[' ? "[" : "{\"a\":";
  text += open == '[' ? "[]" : "{}";
  text.append(levels - 1, open == '[' ? ']' : '}');
  return text;
}

// The freezer configuration as a save writes it, with `deep` as the one
// element of blackPendingSet.
std::string freezerText(const std::string& deep) {
  return R"({"blackPendingSet":[)" + deep +
         R"(],"freezeMode":"","ongoingAppSet":null,"playAppSet":null,"whiteAppSet":null,"whiteProcessSet":null})";
}

class DeepNesting : public ::testing::TestWithParam<char> {
 protected:
  char open() const { return GetParam(); }
  std::string depthError() const { return std::string("invalid character '") + open() + "' exceeded max depth"; }
};

// The top-level object is level 1 and blackPendingSet's array level 2, so
// kMaxDepth - 2 more levels inside it make the deepest text accepted.
TEST_P(DeepNesting, DeepestValueReadsAndWritesBackUnchanged) {
  const std::string text = freezerText(nest(kMaxDepth - 2, open()));
  {
    FreezerSetting setting;
    ASSERT_EQ(read(text, setting), std::nullopt);
    ASSERT_TRUE(setting.BlackPendingSet);
    ASSERT_EQ(setting.BlackPendingSet->size(), 1u);
    const auto fields = fieldsOf(setting);
    EXPECT_EQ(writeRecord(fields, ""), text);
  }  // torn down here
  FreezerSetting setting;
  EXPECT_EQ(read(freezerText(nest(kMaxDepth - 1, open())), setting), depthError());
}

// An unknown member is checked as deep and kept whole.
TEST_P(DeepNesting, DeepestUnknownMemberIsKeptWhole) {
  const std::string deep = nest(kMaxDepth - 1, open());
  APPList list;
  std::string unknownMembers;
  ASSERT_EQ(read("{\"x\":" + deep + "}", list, &unknownMembers), std::nullopt);
  EXPECT_EQ(unknownMembers, "\"x\":" + deep);
  EXPECT_EQ(read("{\"x\":" + nest(kMaxDepth, open()) + "}", list), depthError());
  // The depth error is a syntax error: it wins over an earlier mismatch.
  EXPECT_EQ(read("{\"blacklist\":1,\"x\":" + nest(kMaxDepth, open()) + "}", list), depthError());
}

INSTANTIATE_TEST_SUITE_P(ArraysAndObjects, DeepNesting, ::testing::Values('[', '{'),
                         [](const ::testing::TestParamInfo<char>& param) {
                           return param.param == '[' ? std::string("Arrays") : std::string("Objects");
                         });

TEST(DeepNesting, TopLevelArrayIsAMismatchUpToTheLimit) {
  APPList list;
  EXPECT_EQ(read(nest(kMaxDepth, '['), list), "cannot unmarshal array into APPList of type object");
  EXPECT_EQ(read(nest(kMaxDepth + 1, '['), list), "invalid character '[' exceeded max depth");
  EXPECT_EQ(read(std::string(kMaxDepth, '['), list), "unexpected end of JSON input");
}

}  // namespace
}  // namespace slx::json
