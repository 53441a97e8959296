#include "config/config_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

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

// The fatal line: a UTC stamp, then the text, alone on standard error.
std::string fatalLine(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    if (std::string_view(".[]()*+?{}|^$\\").find(c) != std::string_view::npos) escaped.push_back('\\');
    escaped.push_back(c);
  }
  return "^[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} " + escaped + "\n$";
}

TEST_F(ConfigFile, LoadFillsTheRecordAndCollectsUnknownMembers) {
  const std::string file = path("FreezerConfig.json");
  put(file, "{\n  \"whiteAppSet\": [\"0#a\"],\n  \"extra\": { \"k\": 1 }\n}\n");
  FreezerSetting s;
  std::string carried;
  loadConfig(file, s, &carried);
  EXPECT_EQ(s.WhiteAppSet, TextList({"0#a"}));
  EXPECT_EQ(carried, R"("extra":{"k":1})");
}

TEST_F(ConfigFile, LoadFailuresEndTheProcessWithOneStampedLine) {
  const std::string missing = path("missing.json");
  const std::string directory = path("dir.json");
  ASSERT_EQ(::mkdir(directory.c_str(), 0755), 0);
  const std::string empty = path("empty.json");
  put(empty, " \n\n");
  const std::string mismatch = path("mismatch.json");
  put(mismatch, "{\"blacklist\":\"com.a\"}");
  const std::string bom = path("bom.json");
  put(bom, "\xEF\xBB\xBF{}");

  const struct {
    std::string file;
    std::string line;
  } cases[] = {
      {missing, "open " + missing + ": no such file or directory"},
      {directory, "read " + directory + ": is a directory"},
      {empty, "unexpected end of JSON input"},
      {mismatch, "cannot unmarshal string into APPList.blacklist of type list of text"},
      {bom, "invalid character '\xC3\xAF' looking for beginning of value"},
  };
  for (const auto& c : cases) {
    APPList a;
    EXPECT_EXIT(loadConfig(c.file, a), ::testing::ExitedWithCode(1), fatalLine(c.line)) << c.file;
  }
}

TEST_F(ConfigFile, SaveRewritesTheSameFileInPlaceKeepingOwnerAndMode) {
  const std::string file = path("AdvanceConfig.json");
  put(file, "{\n    \"speedMode\": false,\n    \"padding\": \"" + std::string(4000, 'x') + "\"\n}\n");
  ASSERT_EQ(::chown(file.c_str(), 1234, 5678), 0);
  ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
  struct stat before {};
  ASSERT_EQ(::stat(file.c_str(), &before), 0);

  AdvanceSetting a;
  a.SpeedMode = true;
  EXPECT_TRUE(saveConfig(file, a, ""));

  EXPECT_EQ(get(file), R"({"speedMode":true})");  // shortened, no line feed
  struct stat after {};
  ASSERT_EQ(::stat(file.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_size, 18);
  EXPECT_EQ(after.st_uid, 1234u);
  EXPECT_EQ(after.st_gid, 5678u);
  EXPECT_EQ(after.st_mode & 07777, 0640u);
}

TEST_F(ConfigFile, SaveCreatesAVanishedFileUnderTheUmask) {
  const std::string file = path("FreezerConfig.json");
  const mode_t old = ::umask(027);
  FreezerSetting s;
  s.WhiteAppSet.emplace();
  const bool saved = saveConfig(file, s, R"("k":1)");
  ::umask(old);
  EXPECT_TRUE(saved);
  EXPECT_EQ(get(file), R"({"blackPendingSet":null,"freezeMode":"","ongoingAppSet":null,"playAppSet":null,)"
                       R"("whiteAppSet":[],"whiteProcessSet":null,"k":1})");
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(ConfigFile, SaveThatCannotOpenPrintsTheErrorLineAndSaysSo) {
  const std::string file = path("no/such/dir/AdvanceConfig.json");
  ::testing::internal::CaptureStdout();
  const bool saved = saveConfig(file, AdvanceSetting{}, "");
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_FALSE(saved);
  EXPECT_EQ(out, "open " + file + ": no such file or directory\n");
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
  std::string carried;
  loadConfig(file, s, &carried);
  FreezerSetting copy = s;
  copy.WhiteAppSet = std::vector<std::string>{"0#com.b"};
  ASSERT_TRUE(saveConfig(file, copy, carried));
  const std::string expected =
      R"({"blackPendingSet":[{"at":1000,"pkg":"com.x"}],"freezeMode":"auto","ongoingAppSet":null,"playAppSet":[],)"
      R"("whiteAppSet":["0#com.b"],"whiteProcessSet":[],"hostOnly":["keep me"]})";
  EXPECT_EQ(get(file), expected);

  // Loading and saving the saved file changes nothing.
  FreezerSetting again;
  std::string carriedAgain;
  loadConfig(file, again, &carriedAgain);
  EXPECT_EQ(carriedAgain, carried);
  ASSERT_TRUE(saveConfig(file, again, carriedAgain));
  EXPECT_EQ(get(file), expected);
}

}  // namespace
}  // namespace slx
