// The module page's backend: the binary started as slxhelper-page, through
// the module's link, with a request on standard input. Its answers to read,
// apps and state on device trees: one line of JSON each, at most 512 KiB, a
// long list in pages that hold every element once; the tool's own messages
// for a blacklist it can't read. Under its own name the binary stays the tool.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "page_answers.h"
#include "sandbox_runner.h"

namespace slx::e2e {
namespace {

const std::string kBlacklistPath(kBlacklist);

// The fatal line the tool itself ends a run with on this device, without its
// time stamp.
std::string toolsFatalText(const Device& device) {
  const RunResult run = runTool(device, {});
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  constexpr size_t kStamp = std::string_view("2024/05/01 12:00:00 ").size();
  if (run.err.size() <= kStamp) return "<no fatal line: " + run.err + ">";
  std::string text = run.err.substr(kStamp);
  if (text.ends_with('\n')) text.pop_back();
  return text;
}

std::vector<std::string> textsOf(const json::Value& list) {
  std::vector<std::string> texts;
  for (const json::Value& element : listOf(list)) texts.push_back(textOf(element));
  return texts;
}

TEST(PageRead, TheNamesAndTheTokenOfAFileTheToolTakes) {
  SLX_REQUIRE_SANDBOX();
  Device device;
  const std::string text = R"({"Blacklist":["com.a",null,"x\u0001\u007f<&"],"kept":[1]})";
  writeFiles(device, {.blacklist = text.c_str()});
  const auto before = device.snapshot();
  const PageAnswer answer = askPage(device, "read", "{}");
  EXPECT_EQ(answer.run.status, 0);
  EXPECT_EQ(textOf(answer["path"]), kBlacklistPath);
  EXPECT_EQ(numberOf(answer["maxBytes"]), 1048576);
  EXPECT_EQ(textOf(answer["file"]), "file");
  EXPECT_TRUE(isNull(answer["message"]));
  const std::string token = textOf(answer["token"]);
  EXPECT_EQ(token.size(), 64u);
  EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
  EXPECT_EQ(textsOf(answer["names"]), (std::vector<std::string>{"com.a", "", "x\x01\x7f<&"}));
  EXPECT_EQ(numberOf(answer["total"]), 3);
  EXPECT_TRUE(isNull(answer["next"]));
  // Reading writes nothing.
  EXPECT_EQ(device.snapshot(), before);

  // The same bytes give the same token; other bytes another.
  EXPECT_EQ(textOf(askPage(device, "read", R"({"from":0})")["token"]), token);
  device.write(kBlacklist, text + " ");
  EXPECT_NE(textOf(askPage(device, "read", "{}")["token"]), token);
}

struct ReadCase {
  const char* name;
  // What stands at the blacklist's place: "none", "no-folder", "text" (the
  // text below), "fifo", "folder", "large", "link-file", "link-folder".
  const char* place;
  const char* text;
  const char* file;     // the answer's "file"
  const char* message;  // "" for the tool's own fatal text on the device
};

const ReadCase kReadCases[] = {
    {"NoFile", "none", "", "missing", nullptr},
    {"NoFolder", "no-folder", "", "no-folder", nullptr},
    {"SyntaxError", "text", R"({"blacklist":["com.a"]])", "refused", ""},
    {"WrongType", "text", R"({"blacklist":[1]})", "refused", ""},
    {"Empty", "text", "", "refused", ""},
    {"TooLarge", "large", "", "refused", ""},
    {"Fifo", "fifo", "", "refused", ""},
    {"Folder", "folder", "", "refused", ""},
    // The tool follows links; the page's backend doesn't, as its save
    // would not write through one.
    {"FileALink", "link-file", "", "refused", "open /sdcard/Android/slxhelper/blacklist.json: is a symbolic link"},
    {"FolderALink", "link-folder", "", "refused", "open /sdcard/Android/slxhelper: is a symbolic link"},
};

class PageReadPlace : public testing::TestWithParam<ReadCase> {};

TEST_P(PageReadPlace, SaysWhatStandsThereInTheToolsWords) {
  SLX_REQUIRE_SANDBOX();
  const ReadCase& c = GetParam();
  Device device;
  writeFiles(device, {.blacklist = nullptr});
  const std::string place = c.place;
  if (place != "no-folder") device.mkdir("/sdcard/Android/slxhelper");
  if (place == "text") device.write(kBlacklist, c.text);
  if (place == "large") device.write(kBlacklist, R"({"blacklist":[")" + std::string(1048576, 'a') + R"("]})");
  if (place == "fifo") {
    ASSERT_EQ(::mkfifo(device.host(kBlacklist).c_str(), 0644), 0);
  }
  if (place == "folder") device.mkdir(kBlacklist);
  if (place == "link-file") {
    device.write("/sdcard/Android/slxhelper/real.json", R"({"blacklist":["com.a"]})");
    device.symlink("real.json", kBlacklist);
  }
  if (place == "link-folder") {
    device.remove("/sdcard/Android/slxhelper");
    device.write("/sdcard/Android/real/blacklist.json", R"({"blacklist":["com.a"]})");
    device.symlink("real", "/sdcard/Android/slxhelper");
  }
  const PageAnswer answer = askPage(device, "read", "{}");
  EXPECT_EQ(answer.run.status, 0);
  EXPECT_EQ(textOf(answer["file"]), c.file);
  EXPECT_TRUE(isNull(answer["token"]));
  EXPECT_TRUE(listOf(answer["names"]).empty());
  EXPECT_EQ(numberOf(answer["total"]), 0);
  if (c.message == nullptr) {
    EXPECT_TRUE(isNull(answer["message"]));
  } else if (*c.message != '\0') {
    EXPECT_EQ(textOf(answer["message"]), c.message);
  } else {
    EXPECT_EQ(textOf(answer["message"]), toolsFatalText(device));
  }
}

INSTANTIATE_TEST_SUITE_P(Places, PageReadPlace, testing::ValuesIn(kReadCases), CaseName());

// Lists longer than one answer: 3,000 blacklisted names of 300 bytes, '<'
// and '&' (six bytes each in an answer) and DEL, about 0.9 MB in the file
// and 5 MB in answers; the package list with each of them and 20,000 more
// lines whose names hold control characters (\u00XX, six bytes each).
struct LongLists {
  std::vector<std::string> names;
  std::vector<std::string> apps;  // the installed packages, in order
};

LongLists writeLongLists(const Device& device) {
  LongLists lists;
  std::string blacklist = R"({"blacklist":[)";
  for (int i = 0; i < 3000; ++i) {
    std::string name = "n" + std::to_string(i) + std::string(150, '<') + std::string(140, '&') + "\x7f";
    blacklist += (i ? "," : "") + ("\"" + name + "\"");
    lists.names.push_back(std::move(name));
  }
  blacklist += "]}";
  EXPECT_LE(blacklist.size(), 1048576u);
  std::string packages;
  lists.apps = lists.names;
  for (int i = 0; i < 3000; ++i) packages += lists.names[i] + " " + std::to_string(10000 + i) + " 0\n";
  for (int i = 0; i < 20000; ++i) {
    lists.apps.push_back("c" + std::to_string(i) + std::string(60, '\x01') + "\x1b[2J");
    packages += lists.apps.back() + " 1" + std::to_string(i) + " 0\n";
  }
  writeFiles(device, {.blacklist = blacklist.c_str(), .packages = packages.c_str()});
  return lists;
}

// The first member of each element: a name, or an app's "name".
std::vector<std::string> firstTexts(const std::vector<const json::Value*>& elements) {
  std::vector<std::string> texts;
  for (const json::Value* element : elements) {
    const auto* object = std::get_if<json::Object>(&element->data);
    texts.push_back(object == nullptr ? textOf(*element) : object->empty() ? "<empty>" : textOf(object->at(0).value));
  }
  return texts;
}

// A list longer than one answer, read page by page: each element exactly
// once, in order, every answer within 512 KiB, also where the writer
// escapes every byte of a name to six.
TEST(PagePaging, EveryElementOnceInAnswersWithinTheBound) {
  SLX_REQUIRE_SANDBOX();
  Device device;
  const LongLists lists = writeLongLists(device);
  const std::vector<std::string>& names = lists.names;

  std::vector<PageAnswer> answers;
  const std::vector<const json::Value*> read = pageThrough(device, "read", "names", &answers);
  EXPECT_GE(answers.size(), 10u);
  std::vector<std::string> readNames;
  for (const json::Value* name : read) readNames.push_back(textOf(*name));
  EXPECT_EQ(readNames, names);
  // Every page read the same file.
  for (const PageAnswer& answer : answers) EXPECT_EQ(textOf(answer["token"]), textOf(answers[0]["token"]));

  EXPECT_EQ(firstTexts(pageThrough(device, "apps", "apps", &answers)), lists.apps);
  EXPECT_GE(answers.size(), 4u);
  EXPECT_EQ(firstTexts(pageThrough(device, "state", "apps", &answers)), names);
  EXPECT_GE(answers.size(), 3u);
}

TEST(PageApps, ReadableOrTheErrorLine) {
  SLX_REQUIRE_SANDBOX();
  Device device;
  writeFiles(device, {.packages = "com.a 10123 0\ncom.a 10124 0\ncom.sys 1000 0\ncom.bad 1x 0\n"});
  PageAnswer answer = askPage(device, "apps", "{}");
  EXPECT_EQ(answer.run.status, 0);
  EXPECT_EQ(answer.run.out,
            R"({"version":1,"readable":true,"apps":[{"name":"com.a","uid":"10123","kind":"app"},)"
            R"({"name":"com.sys","uid":"1000","kind":"system"},{"name":"com.bad","uid":"1x","kind":"invalid-uid"}],)"
            R"("total":3,"next":null})"
            "\n");

  device.remove(kPackages);
  device.mkdir(kPackages);
  answer = askPage(device, "apps", "{}");
  EXPECT_EQ(answer.run.out, R"({"version":1,"readable":false,"message":"read /data/system/packages.list: is a directory",)"
                            R"("apps":[],"total":0,"next":null})"
                            "\n");
}

// state on a device tree whose groups are plain folders: each process
// group's cgroup.events says what the kernel would.
TEST(PageState, EveryLineTheToolActsOnWithItsCopies) {
  SLX_REQUIRE_SANDBOX();
  Device device;
  writeFiles(device, {.blacklist = R"({"blacklist":["com.a","com.b","com.sys","com.bad","com.zero","com.none"]})",
                      .packages = "com.a 10123 0\n"
                                  "com.b 10124 0\n"
                                  "com.other 10300 0\n"
                                  "com.sys 1000 0\n"
                                  "com.bad 12x 0\n"
                                  "com.a 10200 0\n"
                                  "com.zero 010125 0\n"});
  const auto group = [&](const std::string& path, const char* events) {
    device.write("/sys/fs/cgroup" + path + "/cgroup.events", std::string("populated 1\nfrozen ") + events + "\n");
  };
  group("/uid_10123/pid_1", "1");
  group("/uid_10123/pid_2", "0");
  group("/uid_99910123/pid_5", "1");
  group("/apps/uid_1010123/pid_7", "0");
  group("/system/uid_1000/pid_3", "0");
  // Clones are looked for only from a plain decimal uid.
  group("/uid_100010125/pid_1", "1");
  device.mkdir("/sys/fs/cgroup/uid_10124");
  const auto before = device.snapshot();

  const PageAnswer answer = askPage(device, "state", "{}");
  EXPECT_EQ(answer.run.status, 0);
  const std::string token = textOf(askPage(device, "read", "{}")["token"]);
  EXPECT_EQ(answer.run.out,
            R"({"version":1,"file":"file","token":")" + token + R"(","packagesReadable":true,"settings":"file","apps":[)" +
                R"({"name":"com.a","uid":"10123","kind":"app","copies":[)"
                R"({"user":0,"uid":"10123","processes":2,"frozen":1},)"
                R"({"user":10,"uid":"1010123","processes":1,"frozen":0},)"
                R"({"user":999,"uid":"99910123","processes":1,"frozen":1}]},)"
                R"({"name":"com.b","uid":"10124","kind":"app","copies":[{"user":0,"uid":"10124","processes":0,"frozen":0}]},)"
                R"({"name":"com.sys","uid":"1000","kind":"system","copies":[{"user":0,"uid":"1000","processes":1,"frozen":0}]},)"
                R"({"name":"com.bad","uid":"12x","kind":"invalid-uid","copies":[]},)"
                R"({"name":"com.a","uid":"10200","kind":"app","copies":[{"user":0,"uid":"10200","processes":0,"frozen":0}]},)"
                R"({"name":"com.zero","uid":"010125","kind":"app","copies":[{"user":0,"uid":"010125","processes":0,"frozen":0}]}],)"
                R"("total":6,"next":null})"
                "\n");
  EXPECT_EQ(device.snapshot(), before);

  // A blacklist the tool can't read: nothing it acts on.
  device.write(kBlacklist, "{");
  device.remove(kPackages);
  EXPECT_EQ(askPage(device, "state", "{}").run.out,
            R"({"version":1,"file":"refused","message":"unexpected end of JSON input","token":null,)"
            R"("packagesReadable":false,"settings":"file","apps":[],"total":0,"next":null})"
            "\n");
}

// What the page needs to open, in one answer: each member what its own
// verb answers from 0, without "version".
TEST(PageOpen, HoldsTheFirstPagesOfReadAppsAndState) {
  SLX_REQUIRE_SANDBOX();
  Device device;
  writeFiles(device, {.blacklist = R"({"blacklist":["com.a","com.gone"],"kept":1})",
                      .packages = "com.a 10123 0\ncom.b 10124 0\ncom.a 10200 0\n"});
  device.write("/sys/fs/cgroup/uid_10123/pid_1/cgroup.events", "populated 1\nfrozen 1\n");
  const auto before = device.snapshot();
  const auto withoutVersion = [&](std::string_view verb) {
    std::string line = askPage(device, verb, R"({"from":0})").run.out;
    EXPECT_TRUE(line.starts_with(R"({"version":1,)")) << line;
    return "{" + line.substr(std::string_view(R"({"version":1,)").size(), line.size() - 14);
  };
  const std::string expected = R"({"version":1,"read":)" + withoutVersion("read") + R"(,"apps":)" +
                               withoutVersion("apps") + R"(,"state":)" + withoutVersion("state") + "}\n";
  EXPECT_NE(expected.find(R"("copies":[{"user":0,"uid":"10123","processes":1,"frozen":1}])"), std::string::npos)
      << expected;
  for (const char* request : {"{}", R"({"from":7,"other":[1]})"}) {
    const PageAnswer open = askPage(device, "open", request);
    EXPECT_EQ(open.run.status, 0);
    EXPECT_EQ(open.run.out, expected) << request;
  }
  EXPECT_EQ(device.snapshot(), before);
}

// Lists too long for one answer share its room; each goes on with its own
// verb from its "next", every element once.
TEST(PageOpen, SharesTheBoundAndEachListGoesOnWithItsVerb) {
  SLX_REQUIRE_SANDBOX();
  Device device;
  const LongLists lists = writeLongLists(device);
  const PageAnswer open = askPage(device, "open", "{}");
  EXPECT_EQ(open.run.status, 0);
  // Near the bound: the room a list leaves is the others'.
  EXPECT_GT(open.run.out.size(), kMaxAnswerBytes - 4096);
  const struct {
    const char* member;
    const char* key;
    const std::vector<std::string>& all;
  } parts[] = {{"read", "names", lists.names}, {"apps", "apps", lists.apps}, {"state", "apps", lists.names}};
  std::vector<PageAnswer> answers;
  for (const auto& part : parts) {
    SCOPED_TRACE(part.member);
    const json::Value& first = open[part.member];
    const auto& elements = listOf(memberOf(first, part.key));
    EXPECT_FALSE(elements.empty());
    EXPECT_EQ(numberOf(memberOf(first, "total")), static_cast<double>(part.all.size()));
    ASSERT_EQ(numberOf(memberOf(first, "next")), static_cast<double>(elements.size()));
    std::vector<const json::Value*> all;
    for (const json::Value& element : elements) all.push_back(&element);
    for (const json::Value* element : pageThrough(device, part.member, part.key, &answers, elements.size()))
      all.push_back(element);
    EXPECT_EQ(firstTexts(all), part.all);
  }
  const std::string token = textOf(memberOf(open["read"], "token"));
  EXPECT_EQ(textOf(memberOf(open["state"], "token")), token);
  EXPECT_EQ(textOf(askPage(device, "read", "{}")["token"]), token);
}

// The host module's settings as the tool would load them, told with the
// state: the page can say before anything is tapped that a run would stop.
struct SettingsCase {
  const char* name;
  // "file" (the text), "none", "no-folder", "folder", "dangling-link", "file-for-folder"
  const char* place;
  const char* text;
  const char* settings;
  bool message;  // the tool's fatal text as "settingsMessage"
};

const SettingsCase kSettingsCases[] = {
    {"TheFile", "file", R"({"whiteAppSet":["0#com.other"],"kept":1})", "file", false},
    {"Null", "file", "null", "file", false},
    {"NoFile", "none", "", "missing", false},
    {"ADanglingLink", "dangling-link", "", "missing", false},
    {"NoFolder", "no-folder", "", "no-folder", false},
    {"NotJson", "file", R"({"whiteAppSet":[)", "refused", true},
    {"WrongType", "file", R"({"whiteAppSet":"0#com.other"})", "refused", true},
    {"AFolder", "folder", "", "refused", true},
    // Not "missing": there is no folder to set the file up in.
    {"AFileForItsFolder", "file-for-folder", "", "refused", true},
};

class PageSettings : public testing::TestWithParam<SettingsCase> {};

TEST_P(PageSettings, SaysWhatTheToolWouldMeet) {
  SLX_REQUIRE_SANDBOX();
  const SettingsCase& c = GetParam();
  Device device;
  writeFiles(device, {.freezer = nullptr});
  const std::string place = c.place;
  if (place == "file") device.write(kFreezerConfig, c.text);
  if (place == "none") device.mkdir("/data/system/Slumbrix/config");
  if (place == "dangling-link") device.symlink("FreezerConfig.json.gone", kFreezerConfig);
  if (place == "no-folder") device.remove("/data/system/Slumbrix");
  if (place == "folder") device.mkdir(kFreezerConfig);
  if (place == "file-for-folder") {
    device.remove("/data/system/Slumbrix/config");
    device.write("/data/system/Slumbrix/config", "{}");
  }
  const PageAnswer state = askPage(device, "state", "{}");
  EXPECT_EQ(textOf(state["settings"]), c.settings);
  // The tool stops at once exactly when it isn't "file"; the message is its
  // fatal line's.
  if (std::string(c.settings) == "file") {
    EXPECT_EQ(runTool(device, {}).status, 0);
  } else {
    const std::string fatal = toolsFatalText(device);
    if (c.message) {
      EXPECT_EQ(textOf(state["settingsMessage"]), fatal);
    }
  }
  if (!c.message) {
    EXPECT_TRUE(isNull(state["settingsMessage"]));
  }
  // The same in open's state.
  const PageAnswer open = askPage(device, "open", "{}");
  EXPECT_EQ(textOf(memberOf(open["state"], "settings")), c.settings);
  EXPECT_EQ(textOf(memberOf(open["state"], "settingsMessage")), textOf(state["settingsMessage"]));
}

INSTANTIATE_TEST_SUITE_P(Places, PageSettings, testing::ValuesIn(kSettingsCases), CaseName());

struct BadRequest {
  const char* name;
  std::vector<std::string> args;  // after argument zero
  std::string input;
  const char* error;
};

const BadRequest kBadRequests[] = {
    {"NoVerb", {}, "{}", "one verb is expected: open, read, apps, state or save"},
    {"TwoVerbs", {"read", "apps"}, "{}", "one verb is expected: open, read, apps, state or save"},
    {"AnOption", {"-freeze"}, "{}", R"(unknown verb "-freeze")"},
    {"UnknownVerb", {"write"}, "{}", R"(unknown verb "write")"},
    {"NotJson", {"read"}, "from=0", "the request: invalid character 'r' in literal false (expecting 'a')"},
    {"NoRequest", {"apps"}, "", "the request: unexpected end of JSON input"},
    {"OverFourMiB", {"read"}, "{}" + std::string(4 * 1024 * 1024, ' '), "the request is over 4194304 bytes"},
};

class PageBadRequest : public testing::TestWithParam<BadRequest> {};

TEST_P(PageBadRequest, AnswersTheErrorWithStatusTwoAndWritesNothing) {
  SLX_REQUIRE_SANDBOX();
  const BadRequest& c = GetParam();
  Device device;
  writeFiles(device, {});
  const auto before = device.snapshot();
  RunOptions options;
  options.page = true;
  options.input = c.input;
  const RunResult run = runTool(device, c.args, options);
  std::string expected = R"({"version":1,"error":)";
  expected += "\"";
  for (const char ch : std::string(c.error)) {
    if (ch == '"') expected += '\\';
    expected += ch;
  }
  expected += "\"}\n";
  EXPECT_EQ(run.out, expected);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(device.snapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(Requests, PageBadRequest, testing::ValuesIn(kBadRequests), CaseName());

// Four MiB of request are read, white space included.
TEST(PageRequest, FourMiBAreTaken) {
  SLX_REQUIRE_SANDBOX();
  Device device;
  writeFiles(device, {});
  const std::string request = R"({"from":0})" + std::string(4 * 1024 * 1024 - 10, ' ');
  ASSERT_EQ(request.size(), 4u * 1024 * 1024);
  EXPECT_EQ(textOf(askPage(device, "read", request)["file"]), "file");
}

// An answer nobody reads is no answer: the page's shell sees a failure, not
// the status of one given.
TEST(PageRequest, AnAnswerThatCantBeWrittenIsAFailure) {
  SLX_REQUIRE_SANDBOX();
  Device device;
  writeFiles(device, {});
  RunOptions options;
  options.page = true;
  options.stdoutClosed = true;
  options.writable = {"/sdcard/Android"};
  for (const auto& [verb, request] : {std::pair{"read", "{}"}, std::pair{"open", "{}"}, std::pair{"read", "["},
                                      std::pair{"save", R"({"token":null,"names":[]})"}}) {
    options.input = request;
    const RunResult run = runTool(device, {verb}, options);
    EXPECT_EQ(run.status, 1) << verb << " " << request;
    EXPECT_EQ(run.err, "") << verb;
  }
}

// Under its own name the binary is the tool: a verb is a word that ends the
// options, the banner comes first, and nothing is read from standard input.
TEST(PageName, TheToolUnderItsOwnNameIgnoresTheVerbs) {
  SLX_REQUIRE_SANDBOX();
  Device device;
  writeFiles(device, {});
  RunOptions options;
  options.input = R"({"token":null,"names":["com.x"]})";
  const RunResult run = runTool(device, {"save"}, options);
  EXPECT_EQ(run.out, std::string(kBanner) + "com.example.chat uid:10123\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(device.read(kBlacklist), R"({"blacklist":["com.example.chat"]})");
}

}  // namespace
}  // namespace slx::e2e
