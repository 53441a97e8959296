// The deepest nesting the reader accepts, inside a member the host module
// keeps, must survive a load, a copy, a compare and a save without running
// out of stack (the sanitizer build's larger frames included), and one level
// more must be refused with the depth error.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>

#include "config/config_file.h"
#include "json/reader.h"
#include "json/writer.h"
#include "config/records.h"

namespace slx {
namespace {

// The freezer configuration as a save writes it, with `deep` as the one
// element of blackPendingSet.
std::string freezerText(const std::string& deep) {
  return R"({"blackPendingSet":[)" + deep +
         R"(],"freezeMode":"","ongoingAppSet":null,"playAppSet":null,"whiteAppSet":null,"whiteProcessSet":null})";
}

std::string nest(size_t levels, char open) {
  const char close = open == '[' ? ']' : '}';
  std::string text;
  for (size_t i = 0; i < levels; ++i) text += open == '[' ? std::string("[") : std::string("{\"a\":");
  // The innermost object has no members; the others hold the next one at "a".
  if (open == '{') text.resize(text.size() - 5), text += "{";
  text.append(levels, close);
  return text;
}

class TempFile {
 public:
  TempFile() {
    std::string pattern = ::testing::TempDir() + "slx-depth-XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) throw std::runtime_error("mkstemp failed");
    ::close(fd);
    path_ = pattern;
  }
  ~TempFile() { ::unlink(path_.c_str()); }
  const std::string& path() const { return path_; }
  void write(const std::string& text) const { std::ofstream(path_, std::ios::binary) << text; }
  std::string read() const {
    std::ostringstream text;
    text << std::ifstream(path_, std::ios::binary).rdbuf();
    return text.str();
  }

 private:
  std::string path_;
};

// The top-level object is level 1 and blackPendingSet's array level 2, so
// 9998 more levels inside it make the 10000 the reader allows.
constexpr size_t kInside = json::kMaxDepth - 2;

class DeepNesting : public ::testing::TestWithParam<char> {};

TEST_P(DeepNesting, DeepestAcceptedLoadsAndSavesUnchanged) {
  const std::string text = freezerText(nest(kInside, GetParam()));
  TempFile file;
  file.write(text);

  FreezerSetting setting;
  std::string unmatched;
  loadConfig(file.path(), setting, &unmatched);
  ASSERT_TRUE(setting.BlackPendingSet.has_value());
  ASSERT_EQ(setting.BlackPendingSet->size(), 1u);

  // The save writes the record as loaded (the whitelist update replaces one
  // member by pointer; nothing copies or compares the deep value).
  ASSERT_TRUE(saveConfig(file.path(), setting, unmatched));
  EXPECT_EQ(file.read(), text);

  // And what was saved loads again to the same text.
  FreezerSetting again;
  auto fields = fieldsOf(again);
  ASSERT_EQ(json::readRecord(file.read(), FreezerSetting::kName, fields, nullptr), std::nullopt);
  const auto savedFields = fieldsOf(std::as_const(again));
  EXPECT_EQ(json::writeRecord(savedFields, ""), text);
}

TEST_P(DeepNesting, OneLevelMoreIsRefused) {
  const char open = GetParam();
  FreezerSetting setting;
  auto fields = fieldsOf(setting);
  EXPECT_EQ(json::readRecord(freezerText(nest(kInside + 1, open)), FreezerSetting::kName, fields, nullptr),
            std::string("invalid character '") + open + "' exceeded max depth");
}

INSTANTIATE_TEST_SUITE_P(ArraysAndObjects, DeepNesting, ::testing::Values('[', '{'),
                         [](const ::testing::TestParamInfo<char>& paramInfo) {
                           return paramInfo.param == '[' ? std::string("Arrays") : std::string("Objects");
                         });

}  // namespace
}  // namespace slx
