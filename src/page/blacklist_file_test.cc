#include "page/blacklist_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "platform/result_testing.h"
#include "platform/sha256.h"

namespace slx::page {
namespace {

namespace fs = std::filesystem;

class BlacklistFile : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/blacklist_file_test.XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    place_ = BlacklistPlace(pattern);
  }
  void TearDown() override { fs::remove_all(place_.parent); }

  // Missing folders on the way are made first. The stream is a temporary that is closed at the end
  // of its statement, so the whole text is in the file when this returns.
  void put(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  }

  BlacklistPlace place_;
};

// What the place holds, by a word: the file's text, or a kind of entry.
struct Case {
  const char* name;
  const char* folder;  // "dir", "none", "link" (to a folder holding the file), "file"
  const char* file;    // the text, or "<none>", "<link>", "<dangling>", "<fifo>", "<dir>", "<large>"
  FileKind kind;
  const char* message;  // with <file> and <folder> for the paths
  // A null in the list is expected as "". An absent list is expected as no names.
  std::vector<std::string> names;
};

// A dangling link must be refused and not count as missing: the open stops at the link and never
// looks for its target. A link and a plain file in the folder's place can fail with the same error
// number; openFailure looks at the entry itself to tell them apart.
const Case kCases[] = {
    {"a list", "dir", R"({"blacklist":["com.a","",null,"com.b"],"other":1})", FileKind::File, "",
     {"com.a", "", "", "com.b"}},
    {"a case variant of the key", "dir", R"({"BlackList":["com.a"]})", FileKind::File, "", {"com.a"}},
    {"no list", "dir", R"({"blacklist":null})", FileKind::File, "", {}},
    {"null", "dir", "null", FileKind::File, "", {}},
    {"no file", "dir", "<none>", FileKind::Missing, "", {}},
    {"no folder", "none", "<none>", FileKind::NoFolder, "", {}},
    {"a syntax error", "dir", R"({"blacklist":[}")", FileKind::Refused,
     "invalid character '}' looking for beginning of value", {}},
    {"a wrong type", "dir", R"({"blacklist":"com.a"})", FileKind::Refused,
     "cannot unmarshal string into APPList.blacklist of type list of text", {}},
    {"empty", "dir", "", FileKind::Refused, "unexpected end of JSON input", {}},
    {"too large", "dir", "<large>", FileKind::Refused, "read <file>: file too large", {}},
    {"a FIFO", "dir", "<fifo>", FileKind::Refused, "read <file>: not a regular file", {}},
    {"a folder", "dir", "<dir>", FileKind::Refused, "read <file>: is a directory", {}},
    {"the file a link", "dir", "<link>", FileKind::Refused, "open <file>: is a symbolic link", {}},
    {"the file a dangling link", "dir", "<dangling>", FileKind::Refused, "open <file>: is a symbolic link", {}},
    {"the folder a link", "link", R"({"blacklist":["com.a"]})", FileKind::Refused,
     "open <folder>: is a symbolic link", {}},
    {"the folder a file", "file", "<none>", FileKind::Refused, "open <folder>: not a directory", {}},
};

std::string substitute(std::string text, const BlacklistPlace& place) {
  for (const auto& [word, path] : {std::pair{"<file>", place.file}, std::pair{"<folder>", place.folder}})
    if (const size_t at = text.find(word); at != std::string::npos) text.replace(at, std::string(word).size(), path);
  return text;
}

TEST_F(BlacklistFile, ReadsByTheToolsRulesAndFollowsNoLink) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(place_.parent);
    fs::create_directories(place_.parent);
    const std::string folder = place_.folder;
    const std::string elsewhere = place_.parent + "/elsewhere";
    const std::string file = place_.file;
    const std::string text = c.file;
    if (std::string(c.folder) == "dir") fs::create_directories(folder);
    if (std::string(c.folder) == "link") {
      put(elsewhere + "/blacklist.json", text);
      fs::create_directory_symlink(elsewhere, folder);
    }
    if (std::string(c.folder) == "file") put(folder, "");
    if (text == "<large>") put(file, R"({"blacklist":[")" + std::string(kBlacklistMaxBytes, 'a') + R"("]})");
    else if (text == "<fifo>") ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    else if (text == "<dir>") fs::create_directories(file);
    else if (text == "<link>") {
      put(elsewhere + "/target.json", R"({"blacklist":["com.a"]})");
      fs::create_symlink(elsewhere + "/target.json", file);
    } else if (text == "<dangling>") fs::create_symlink(elsewhere + "/nothing.json", file);
    else if (text != "<none>" && std::string(c.folder) == "dir") put(file, text);

    const BlacklistRead read = readBlacklist(place_);
    EXPECT_EQ(read.kind, c.kind);
    EXPECT_EQ(read.message, substitute(c.message, place_));
    if (c.kind == FileKind::File) {
      EXPECT_EQ(read.list.Blacklist.value_or(std::vector<std::string>()), c.names);
      EXPECT_EQ(read.token, sha256Hex(text));
    }
    // Where no link is in the way, the tool itself says the same.
    if (c.kind == FileKind::Refused && std::string(c.folder) == "dir" && text != "<link>" && text != "<dangling>") {
      APPList applist;
      EXPECT_EQ(words(loadConfig(file, applist, nullptr, kBlacklistMaxBytes)).value_or(""), read.message);
    }
  }
}

TEST_F(BlacklistFile, OpensTheFolderOrMakesItWhenAsked) {
  const Result<FolderFd> missing = openBlacklistFolder(place_, false);
  ASSERT_TRUE(missing) << missing.what();
  EXPECT_FALSE(*missing);
  EXPECT_FALSE(fs::exists(place_.folder));

  const Result<FolderFd> made = openBlacklistFolder(place_, true);
  ASSERT_TRUE(made) << made.what();
  ASSERT_TRUE(*made);
  EXPECT_TRUE((*made)->valid());
  EXPECT_TRUE(fs::is_directory(place_.folder));

  // Never made through a link to nowhere.
  fs::remove(place_.folder);
  fs::create_directory_symlink(place_.parent + "/elsewhere", place_.folder);
  const Result<FolderFd> linked = openBlacklistFolder(place_, true);
  ASSERT_FALSE(linked);
  EXPECT_EQ(linked.what(), "open " + place_.folder + ": is a symbolic link");
  EXPECT_EQ(linked.error().kind.errnum(), ELOOP);
  EXPECT_FALSE(fs::exists(place_.parent + "/elsewhere"));

  // A missing parent is no place to make it in.
  const BlacklistPlace nowhere(place_.parent + "/no/such");
  const Result<FolderFd> noParent = openBlacklistFolder(nowhere, true);
  ASSERT_FALSE(noParent);
  EXPECT_EQ(noParent.what(), "open " + nowhere.parent + ": no such file or directory");
  EXPECT_EQ(noParent.error().kind.errnum(), ENOENT);
}

}  // namespace
}  // namespace slx::page
