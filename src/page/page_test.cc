/*
 * Runs the backend's verbs through answer() against real files in a temporary folder and compares
 * the JSON they give, mostly as whole lines, so member order and escaping are part of what is
 * checked. Each test writes the blacklist or package list it needs, asks one or more verbs, then
 * looks at the answer and, for saves, at what is left on disk. Tokens are worked out here from the
 * file's bytes with sha256Hex, so a save is accepted only when the test hashed exactly what it
 * wrote.
 */
#include "page/page.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "json/parser.h"
#include "platform/sha256.h"

namespace slx::page {
namespace {

namespace fs = std::filesystem;

class Backend : public testing::Test {
 protected:
  void SetUp() override {
    // A writable array, since mkdtemp puts the name it made over the X's in place.
    char pattern[] = "/tmp/page_test.XXXXXX";
    // On failure this returns before root_ is set; the test body is then skipped, but TearDown
    // still runs, with an empty path that removes nothing.
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    places_.blacklist = BlacklistPlace(root_ + "/Android");
    places_.packages = root_ + "/packages.list";
    // Makes the parent along with the folder, but no blacklist and no package list: a test that
    // needs the folder or its parent absent removes it itself.
    fs::create_directories(places_.blacklist.folder);
  }
  void TearDown() override { fs::remove_all(root_); }

  // The temporary stream closes at the end of the statement, so the bytes are in the file before
  // the next ask. It truncates the file in place, which means a hard link to it would change too.
  static void put(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  }
  // A file that can't be opened gives an empty text, not a failure.
  static std::string get(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The entries of the blacklist's folder.
  std::vector<std::string> folderEntries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(places_.blacklist.folder))
      names.push_back(entry.path().filename().string());
    // Directory iteration has no set order. Names starting with a dot are listed too, so a save's
    // leftover new file would show up here.
    std::sort(names.begin(), names.end());
    return names;
  }

  Answer ask(std::string_view verb, std::string_view request) const { return answer(verb, request, places_); }

  std::string root_;
  Places places_;
};

TEST_F(Backend, ReadAnswersTheNamesAndTheTokenOrTheToolsMessage) {
  // The null comes back as an empty name and still counts in the total of 3, while "other" shows
  // only through the token, which covers the whole file.
  const std::string text = R"({"blacklist":["com.a",null,"x\u0001<"],"other":1})";
  put(places_.blacklist.file, text);
  const std::string path = places_.blacklist.file;
  Answer got = ask("read", "{}");
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(got.line, R"({"version":1,"path":")" + path + R"(","maxBytes":1048576,"file":"file","token":")" +
                          sha256Hex(text) + R"(","names":["com.a","","x\u0001\u003c"],"total":3,"next":null})");

  // A list cut short is a fact about the file, not a bad request: the status stays 0 and the
  // parser's message goes into the answer.
  put(path, R"({"blacklist":[)");
  got = ask("read", R"({"from":0})");
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(got.line, R"({"version":1,"path":")" + path +
                          R"(","maxBytes":1048576,"file":"refused","message":"unexpected end of JSON input",)"
                          R"("token":null,"names":[],"total":0,"next":null})");

  fs::remove(path);
  EXPECT_EQ(ask("read", "{}").line, R"({"version":1,"path":")" + path +
                                        R"(","maxBytes":1048576,"file":"missing","token":null,"names":[],"total":0,"next":null})");
  // Works only because the blacklist was removed first: fs::remove doesn't delete a folder with
  // entries.
  fs::remove(places_.blacklist.folder);
  EXPECT_EQ(ask("read", "{}").line, R"({"version":1,"path":")" + path +
                                        R"(","maxBytes":1048576,"file":"no-folder","token":null,"names":[],"total":0,"next":null})");
}

// A name that can't fit an answer on its own (no real package name comes
// near) makes the file one the page can't show.
TEST_F(Backend, ReadRefusesANameTooLongForAnAnswer) {
  const std::string path = places_.blacklist.file;
  std::string escaped;
  // Each escape is 6 bytes in the file and 1 byte once parsed: 600000 bytes on disk, still under
  // the 1048576 the tool reads, and the 100000 bytes the message names.
  for (int i = 0; i < 100000; ++i) escaped += "\\u0001";
  put(path, R"({"blacklist":["com.a",")" + escaped + R"("]})");
  const Answer got = ask("read", "{}");
  EXPECT_EQ(got.status, 0);
  // The index in the message counts from 0, so name 1 is the second. The x delimiter is needed
  // because the text itself holds a parenthesis followed by a quote, which would end a plain raw
  // string.
  EXPECT_NE(got.line.find(R"("file":"refused","message":"read )" + path +
                          R"x(: name 1 is too long to show (100000 bytes)","token":null,"names":[])x"),
            std::string::npos)
      << got.line.substr(0, 300);
}

// A list that fills an answer to the last byte: the longest second name
// that still fits gives an answer of exactly the bound, its line feed
// counted, and never more.
TEST_F(Backend, AnAnswerFilledToTheBoundHoldsItsLineFeedToo) {
  // Long enough that the second name meets the answer's bound before an
  // element's own.
  const std::string first(8000, 'a');
  for (const std::string_view verb : {"read", "open"}) {
    SCOPED_TRACE(verb);
    const auto fits = [&](size_t length, Answer* got) {
      put(places_.blacklist.file, R"({"blacklist":[")" + first + R"(",")" + std::string(length, 'b') + R"("]})");
      *got = ask(verb, "{}");
      // Both names counted and nothing left for a further answer: the whole list went into this
      // one.
      return got->line.find(R"("total":2,"next":null)") != std::string::npos;
    };
    // The longest that fits, between one that does and one that doesn't.
    Answer got;
    size_t fitting = 1;
    size_t over = kMaxAnswerBytes;
    ASSERT_TRUE(fits(fitting, &got));
    ASSERT_FALSE(fits(over, &got));
    // Halves the gap while keeping `fitting` a length that fits and `over` one that doesn't; it
    // ends when they are neighbours, so `fitting` is the longest that fits.
    while (over - fitting > 1) {
      const size_t middle = fitting + (over - fitting) / 2;
      (fits(middle, &got) ? fitting : over) = middle;
    }
    // Asked again because the last probe may have been a length that didn't fit, leaving that
    // answer in `got`.
    ASSERT_TRUE(fits(fitting, &got));
    EXPECT_EQ(got.line.size() + 1, kMaxAnswerBytes);
  }
}

TEST_F(Backend, AppsAreThePackageListsNamesEachOnceWithItsKind) {
  // Nine lines give seven apps: the second com.a is dropped in favour of the first, and the
  // 70000-byte name is skipped without spoiling the lines after it. A uid is answered as written,
  // so 0001000 keeps its zeros though its kind is that of 1000. The invalid byte becomes U+FFFD,
  // the carriage return is dropped, and the last line counts without a line feed.
  put(places_.packages,
      "com.a 10123 0 /data/user/0/com.a default 3003\n"
      "com.sys 1000 0 /data/system\n"
      "com.zeros 0001000 0\n"
      "com.bad 12a3 0\n"
      "com.none\n"
      "com.a 10999 0\n" +
          std::string(70000, 'x') + " 10500\n" +
          "com.\xff\"x 10124\r\n"
          "com.last 10125");
  const Answer got = ask("apps", "{}");
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(got.line,
            R"({"version":1,"readable":true,"apps":[)"
            R"({"name":"com.a","uid":"10123","kind":"app"},)"
            R"({"name":"com.sys","uid":"1000","kind":"system"},)"
            R"({"name":"com.zeros","uid":"0001000","kind":"system"},)"
            R"({"name":"com.bad","uid":"12a3","kind":"invalid-uid"},)"
            R"({"name":"com.none","uid":"","kind":"invalid-uid"},)"
            R"({"name":"com.\ufffd\"x","uid":"10124","kind":"app"},)"
            R"({"name":"com.last","uid":"10125","kind":"app"}],"total":7,"next":null})");

  fs::remove(places_.packages);
  EXPECT_EQ(ask("apps", "{}").line, R"({"version":1,"readable":false,"message":"open )" + places_.packages +
                                        R"(: no such file or directory","apps":[],"total":0,"next":null})");
}

TEST_F(Backend, RequestsOfTheWrongShapeAreRefusedWithStatusTwo) {
  // `error` is written as it stands inside the JSON answer, with its quotes already escaped. A
  // missing token is told apart from a null one, because null means that the page read no file.
  const struct {
    const char* verb;
    const char* request;
    const char* error;
  } cases[] = {
      {"frob", "{}", R"(unknown verb \"frob\")"},
      {"", "{}", R"(unknown verb \"\")"},
      {"-freeze", "{}", R"(unknown verb \"-freeze\")"},
      {"read", "", "the request: unexpected end of JSON input"},
      {"read", "[]", "the request is not a JSON object"},
      {"apps", "null", "the request is not a JSON object"},
      {"read", R"({"from":-1})", R"(\"from\" is not a whole number from 0)"},
      {"save", "{}", R"(the request has no \"token\")"},
      {"save", R"({"token":1,"names":[]})", R"(\"token\" is neither a text nor null)"},
      {"save", R"({"token":null})", R"(\"names\" is not a list)"},
      {"save", R"({"token":null,"names":"com.a"})", R"(\"names\" is not a list)"},
      {"save", R"({"token":null,"names":["com.a",null]})", R"(an element of \"names\" is not a text)"},
  };
  for (const auto& c : cases) {
    const Answer got = ask(c.verb, c.request);
    EXPECT_EQ(got.status, 2) << c.verb << " " << c.request;
    EXPECT_EQ(got.line, std::string(R"({"version":1,"error":")") + c.error + "\"}") << c.verb << " " << c.request;
  }
  // Nothing was written.
  EXPECT_TRUE(folderEntries().empty());
}

TEST_F(Backend, SaveKeepsTheOtherMembersAndMergesTheListsVariants) {
  const std::string path = places_.blacklist.file;
  // Both spellings of the list are replaced by one "blacklist" put first; the other members follow
  // in their order, with the spaces between tokens gone but the one inside "b c" kept.
  const std::string old = "{\"Blacklist\": [\"com.old\"],\n \"keep\" : {\"a\" : [1, \"b c\"]},\n"
                          " \"blacklist\":[\"com.older\"], \"z\":null}\n";
  put(path, old);
  // A second name for the old file, which a save must leave with its bytes.
  fs::create_hard_link(path, root_ + "/old-link");

  const Answer got = ask("save", R"({"token":")" + sha256Hex(old) + R"(","names":["com.new","x\u0000y"]})");
  const std::string saved = std::string(R"({"blacklist":["com.new","x\u0000y"],"keep":{"a":[1,"b c"]},"z":null})");
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(got.line, R"({"version":1,"saved":true,"token":")" + sha256Hex(saved) + R"("})");
  EXPECT_EQ(get(path), saved);
  // The rename gives the name a new file, so the link still leads to the old one; writing in place
  // would have changed both.
  EXPECT_EQ(get(root_ + "/old-link"), old);
  EXPECT_EQ(folderEntries(), std::vector<std::string>{"blacklist.json"});

  // The token answered is the one read gives for the new file.
  EXPECT_NE(ask("read", "{}").line.find(R"("token":")" + sha256Hex(saved) + "\""), std::string::npos);
}

TEST_F(Backend, SaveCreatesAMissingFileAndFolder) {
  // A null token agrees with a missing folder just as with a missing file, so the save goes on and
  // makes the folder.
  fs::remove(places_.blacklist.folder);
  const Answer got = ask("save", R"({"token":null,"names":["com.a"]})");
  EXPECT_EQ(got.line, R"({"version":1,"saved":true,"token":")" + sha256Hex(R"({"blacklist":["com.a"]})") + R"("})");
  EXPECT_EQ(get(places_.blacklist.file), R"({"blacklist":["com.a"]})");
  EXPECT_EQ(folderEntries(), std::vector<std::string>{"blacklist.json"});

  // Not without the folder's parent.
  fs::remove_all(places_.blacklist.parent);
  // Only the last folder is ever made. The failed open is a plain system error, hence "failed" and
  // not "refused".
  EXPECT_EQ(ask("save", R"({"token":null,"names":["com.a"]})").line,
            R"({"version":1,"saved":false,"reason":"failed","message":"open )" + places_.blacklist.parent +
                R"(: no such file or directory"})");
}

// Links are followed only above the blacklist's parent (/sdcard is a link
// on every phone); a link in the parent's place sends nothing elsewhere.
TEST_F(Backend, NothingGoesThroughALinkInTheParentsPlace) {
  const std::string parent = places_.blacklist.parent;
  const std::string elsewhere = root_ + "/elsewhere";
  fs::rename(parent, elsewhere);
  const std::string old = R"({"blacklist":["com.old"]})";
  put(elsewhere + "/slxhelper/blacklist.json", old);
  fs::create_directory_symlink(elsewhere, parent);
  const std::string refused = R"("message":"open )" + parent + R"(: is a symbolic link")";

  EXPECT_NE(ask("read", "{}").line.find(R"("file":"refused",)" + refused), std::string::npos) << ask("read", "{}").line;
  // The token matches the file behind the link, so the link alone can be what stops this save.
  EXPECT_EQ(ask("save", R"({"token":")" + sha256Hex(old) + R"(","names":["com.new"]})").line,
            R"({"version":1,"saved":false,"reason":"refused",)" + refused + "}");
  EXPECT_EQ(get(elsewhere + "/slxhelper/blacklist.json"), old);

  // Nor is a folder made through one.
  fs::remove_all(elsewhere + "/slxhelper");
  EXPECT_EQ(ask("save", R"({"token":null,"names":["com.new"]})").line,
            R"({"version":1,"saved":false,"reason":"refused",)" + refused + "}");
  EXPECT_TRUE(fs::is_empty(elsewhere));
}

TEST_F(Backend, SaveRefusesATextOverTheToolsBound) {
  const std::string path = places_.blacklist.file;
  // The text around the padding is 25 bytes, so the old file is 15 bytes under the bound. The
  // three names add 23 bytes (three of 7 and two commas), which puts the new text 8 over.
  const std::string old = R"({"blacklist":[],"pad":")" + std::string(kBlacklistMaxBytes - 40, 'p') + R"("})";
  put(path, old);
  ASSERT_LE(old.size(), kBlacklistMaxBytes);
  // The other member and a few names are over the bound together.
  const Answer got = ask("save", R"({"token":")" + sha256Hex(old) + R"(","names":["com.a","com.b","com.c"]})");
  EXPECT_EQ(got.status, 0);
  EXPECT_NE(got.line.find(R"("saved":false,"reason":"too-large","message":"the new blacklist would be )"),
            std::string::npos)
      << got.line;
  // The size is checked before the new file is made, so the refusal leaves the old bytes and no
  // other entry.
  EXPECT_EQ(get(path), old);
  EXPECT_EQ(folderEntries(), std::vector<std::string>{"blacklist.json"});
}

}  // namespace
}  // namespace slx::page
