#include "config/config_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/result_testing.h"

namespace slx {
namespace {

class ConfigFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/config_file_test.XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  static void put(const std::string& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    ASSERT_TRUE(out.good()) << file;
  }
  static std::string get(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::string dir_;
};

TEST_F(ConfigFile, LoadFillsTheRecordAndCollectsUnknownMembers) {
  const std::string file = path("FreezerConfig.json");
  put(file, "{\n  \"whiteAppSet\": [\"0#a\"],\n  \"extra\": { \"k\": 1 }\n}\n");
  FreezerSetting s;
  std::string unknownMembers;
  ASSERT_EQ(words(loadConfig(file, s, &unknownMembers)), std::nullopt);
  EXPECT_EQ(s.WhiteAppSet, TextList({"0#a"}));
  EXPECT_EQ(unknownMembers, R"("extra":{"k":1})");
}

// Whichever layer finds the fault, the file's or the reader's, its text
// comes back unchanged for the run to end with.
TEST_F(ConfigFile, FailuresComeBackAsTheirText) {
  const std::string missing = path("missing.json");
  const std::string mismatch = path("mismatch.json");
  put(mismatch, "{\"blacklist\":\"com.a\"}");
  APPList a;
  EXPECT_EQ(words(loadConfig(missing, a)), "open " + missing + ": no such file or directory");
  EXPECT_EQ(words(loadConfig(mismatch, a)), "cannot unmarshal string into APPList.blacklist of type list of text");
  const std::string unwritable = path("no/such/dir/AdvanceConfig.json");
  AdvanceSetting advance;
  EXPECT_EQ(words(saveConfig(unwritable, advance, "")), "open " + unwritable + ": no such file or directory");
}

TEST_F(ConfigFile, IndentedHostFileLoadsAndSavesCompact) {
  const std::string file = path("FreezerConfig.json");
  put(file,
      "{\n"
      "    \"blackPendingSet\": [\n        { \"pkg\": \"com.x\", \"at\": 1.0E3 }\n    ],\n"
      "    \"freezeMode\": \"auto\",\n"
      "    \"ongoingAppSet\": null,\n"
      "    \"playAppSet\": [],\n"
      "    \"hostOnly\": [ \"keep me\" ],\n"
      "    \"whiteAppSet\": [\n        \"0#com.a\",\n        \"0#com.b\"\n    ],\n"
      "    \"whiteProcessSet\": [ ]\n"
      "}\n");
  FreezerSetting s;
  std::string unknownMembers;
  ASSERT_EQ(words(loadConfig(file, s, &unknownMembers)), std::nullopt);
  s.WhiteAppSet = std::vector<std::string>{"0#com.b"};
  ASSERT_EQ(words(saveConfig(file, s, unknownMembers)), std::nullopt);
  const std::string expected =
      R"({"blackPendingSet":[{"at":1000,"pkg":"com.x"}],"freezeMode":"auto","ongoingAppSet":null,"playAppSet":[],)"
      R"("whiteAppSet":["0#com.b"],"whiteProcessSet":[],"hostOnly":["keep me"]})";
  EXPECT_EQ(get(file), expected);

  // Loading and saving the saved file changes nothing.
  FreezerSetting again;
  std::string unknownMembersAgain;
  ASSERT_EQ(words(loadConfig(file, again, &unknownMembersAgain)), std::nullopt);
  EXPECT_EQ(unknownMembersAgain, unknownMembers);
  ASSERT_EQ(words(saveConfig(file, again, unknownMembersAgain)), std::nullopt);
  EXPECT_EQ(get(file), expected);
}

}  // namespace
}  // namespace slx
