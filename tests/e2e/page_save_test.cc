// The page's backend saving the blacklist: the new text goes to a file of
// its own under an unpredictable name, and takes blacklist.json's place only
// while blacklist.json is still the file the page read. Whatever else
// happens to the place (another writer, a folder, a FIFO or a link put
// there, a full file system) the answer is no "saved", every file stays as
// it was and no new file is left behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <future>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "page_answers.h"
#include "platform/sha256.h"
#include "sandbox_runner.h"

namespace slx::e2e {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr std::string_view kFolder = "/sdcard/Android/slxhelper";
const std::string kOld = R"({"Blacklist":["com.old"], "kept" : {"a" : [1, 2]}})";
const std::string kNames = R"(["com.new","com.other"])";
// What the save writes over kOld, and where there was no file.
const std::string kOverOld = R"({"blacklist":["com.new","com.other"],"kept":{"a":[1,2]}})";
const std::string kFresh = R"({"blacklist":["com.new","com.other"]})";

std::string saveRequest(const std::string& token) {
  return R"({"token":)" + (token.empty() ? std::string("null") : "\"" + token + "\"") + R"(,"names":)" + kNames + "}";
}

// The token the page holds after reading: empty when it read no file.
std::string readToken(const Device& device) {
  const PageAnswer read = askPage(device, "read", "{}");
  return isNull(read["token"]) ? std::string() : textOf(read["token"]);
}

// Checks the answer of a save that must not be one, and that every file
// stands as it stood before the save was asked for.
void expectNotSaved(const PageAnswer& save, const std::vector<std::string>& reasons,
                    const std::map<std::string, std::string>& before, const Device& device) {
  EXPECT_EQ(save.run.status, 0);
  EXPECT_TRUE(std::holds_alternative<bool>(save["saved"].data) && !std::get<bool>(save["saved"].data))
      << save.run.out;
  EXPECT_NE(std::find(reasons.begin(), reasons.end(), textOf(save["reason"])), reasons.end()) << save.run.out;
  EXPECT_NE(textOf(save["message"]), "") << save.run.out;
  EXPECT_EQ(device.snapshot(), before) << save.run.out;
}

// Checks a save that must be one: blacklist.json a regular file holding the
// new text, and nothing else changed.
void expectSaved(const PageAnswer& save, const std::string& text, std::map<std::string, std::string> before,
                 const Device& device) {
  EXPECT_EQ(save.run.out, R"({"version":1,"saved":true,"token":")" + sha256Hex(text) + "\"}\n");
  struct stat st {};
  ASSERT_EQ(::lstat(device.host(kBlacklist).c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  before[std::string(kFolder)] = "<dir>";
  before[std::string(kBlacklist)] = text;
  EXPECT_EQ(device.snapshot(), before);
}

// The blacklist's place before the page reads it, and what happens to it
// between the read and the save.
struct Race {
  const char* name;
  const char* before;  // "file" (kOld), "none" (the folder alone), "no-folder"
  const char* change;
  std::vector<std::string> reasons;  // the answers allowed; empty: saved
};

const Race kRaces[] = {
    {"Unchanged", "file", "nothing", {}},
    {"NoFileUnchanged", "none", "nothing", {}},
    {"NoFolderUnchanged", "no-folder", "nothing", {}},
    // Names like the new file's, made beforehand: none of them is taken.
    {"NamesMadeBeforehand", "file", "dot-names", {}},
    {"FileChanged", "file", "rewrite", {"changed"}},
    {"FileGone", "file", "remove", {"changed"}},
    {"FolderGone", "file", "remove-folder", {"changed"}},
    {"FileNowAFolder", "file", "folder", {"changed", "refused"}},
    {"FileNowAFifo", "file", "fifo", {"changed", "refused"}},
    // A link to a file with the very bytes the page read.
    {"FileNowALink", "file", "link", {"refused"}},
    {"FolderNowALink", "file", "folder-link", {"refused"}},
    {"FileAppeared", "none", "rewrite", {"changed"}},
    {"FolderAppearedWithAFile", "no-folder", "rewrite", {"changed"}},
    {"LinkAppeared", "none", "dangling-link", {"changed"}},
    {"FifoAppeared", "none", "fifo", {"changed"}},
    {"FolderAppeared", "none", "folder", {"changed"}},
};

void change(const Device& device, const std::string& what) {
  const std::string file = device.host(kBlacklist);
  if (what == "rewrite") {
    device.write(kBlacklist, R"({"blacklist":["com.someone.else"]})");
  } else if (what == "remove") {
    device.remove(kBlacklist);
  } else if (what == "remove-folder") {
    device.remove(kFolder);
  } else if (what == "folder") {
    device.remove(kBlacklist);
    device.mkdir(kBlacklist);
  } else if (what == "fifo") {
    device.remove(kBlacklist);
    ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
  } else if (what == "link") {
    device.write("/sdcard/Android/slxhelper/copy.json", device.read(kBlacklist));
    device.remove(kBlacklist);
    device.symlink("copy.json", kBlacklist);
  } else if (what == "folder-link") {
    device.write("/sdcard/Android/elsewhere/blacklist.json", device.read(kBlacklist));
    device.remove(kFolder);
    device.symlink("elsewhere", kFolder);
  } else if (what == "folder-replaced") {
    // Moved away whole, and another in its place that holds the same bytes.
    fs::rename(device.host(kFolder), device.host("/sdcard/Android/moved"));
    device.write(kBlacklist, device.read("/sdcard/Android/moved/blacklist.json"));
  } else if (what == "dangling-link") {
    device.symlink("/sdcard/Android/slxhelper/nowhere.json", kBlacklist);
  } else if (what == "dot-names") {
    // Every name the old page's shell used, names of the new file's form,
    // and a FIFO and folders among them.
    for (int i = 0; i < 300; ++i) {
      const std::string name = std::string(kFolder) + "/.blacklist.json." + std::to_string(i) + ".new";
      if (i % 3 == 0) device.mkdir(name);
      else device.write(name, "made beforehand");
    }
    for (const char* hex : {"00000000000000000000000000000000", "ffffffffffffffffffffffffffffffff"})
      device.mkdir(std::string(kFolder) + "/.blacklist.json." + hex + ".new");
    ASSERT_EQ(::mkfifo(device.host(std::string(kFolder) + "/.blacklist.json.new").c_str(), 0644), 0);
  }
}

class PageSaveRace : public testing::TestWithParam<Race> {};

TEST_P(PageSaveRace, SavesOnlyOverTheFileThePageRead) {
  SLX_REQUIRE_SANDBOX();
  const Race& c = GetParam();
  Device device;
  writeFiles(device, {.blacklist = nullptr});
  device.mkdir("/sdcard/Android");
  const std::string before = c.before;
  if (before == "file") device.write(kBlacklist, kOld);
  if (before == "none") device.mkdir(kFolder);
  const std::string token = readToken(device);
  EXPECT_EQ(token.empty(), before != "file");

  change(device, c.change);
  const auto changed = device.snapshot();
  const PageAnswer save = askPage(device, "save", saveRequest(token));
  if (c.reasons.empty()) expectSaved(save, before == "file" ? kOverOld : kFresh, changed, device);
  else expectNotSaved(save, c.reasons, changed, device);
}

INSTANTIATE_TEST_SUITE_P(Races, PageSaveRace, testing::ValuesIn(kRaces), CaseName());

// The same changes while the save is under way: after the new file is made
// and before it is flushed (strace holds the flush back for a while).
struct LateRace {
  const char* name;
  const char* before;
  const char* change;
  std::vector<std::string> reasons;
};

const LateRace kLateRaces[] = {
    {"FileChanged", "file", "rewrite", {"changed"}},
    {"FileGone", "file", "remove", {"changed"}},
    {"FileNowAFolder", "file", "folder", {"changed", "refused"}},
    {"FileNowALink", "file", "link", {"refused"}},
    {"FileAppeared", "none", "rewrite", {"changed"}},
    {"LinkAppeared", "none", "dangling-link", {"changed"}},
    // The new file went with the folder it was made in: no save there.
    {"FolderReplaced", "file", "folder-replaced", {"changed"}},
};

// The name of the new file, once it is there.
std::string newFileIn(const Device& device) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(device.host(kFolder), error)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(".blacklist.json.") && name.ends_with(".new")) return name;
  }
  return {};
}

class PageSaveLateRace : public testing::TestWithParam<LateRace> {};

TEST_P(PageSaveLateRace, WhatChangedDuringTheSaveWins) {
  SLX_REQUIRE_SANDBOX();
  if (!haveStrace()) GTEST_SKIP() << "strace is not installed";
  const LateRace& c = GetParam();
  Device device;
  writeFiles(device, {.blacklist = nullptr});
  device.mkdir(kFolder);
  if (std::string(c.before) == "file") device.write(kBlacklist, kOld);
  const std::string token = readToken(device);

  // The only flush before the rename is the new file's.
  RunOptions options = traced({"-f", "-qq", "-o", "/dev/null", "-e", "trace=fdatasync", "-e",
                               "inject=fdatasync:delay_enter=3000000"});
  auto save = std::async(std::launch::async, [&] { return askPage(device, "save", saveRequest(token), options); });
  std::string name;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while ((name = newFileIn(device)).empty() && std::chrono::steady_clock::now() < deadline &&
         save.wait_for(5ms) != std::future_status::ready) {
  }
  ASSERT_FALSE(name.empty()) << "the new file never appeared";
  change(device, c.change);
  const auto changed = device.snapshot();
  const PageAnswer answer = save.get();
  // The new file, there when the snapshot was taken, is gone (from the
  // folder it was made in, wherever that went).
  auto expected = changed;
  expected.erase(std::string(kFolder) + "/" + name);
  expected.erase("/sdcard/Android/moved/" + name);
  expectNotSaved(answer, c.reasons, expected, device);
}

INSTANTIATE_TEST_SUITE_P(Races, PageSaveLateRace, testing::ValuesIn(kLateRaces), CaseName());

// A file put in place right before the rename, after the last look: the
// rename itself refuses to replace it.
TEST(PageSave, AFileAppearingJustBeforeTheRenameIsNotReplaced) {
  SLX_REQUIRE_SANDBOX();
  if (!haveStrace()) GTEST_SKIP() << "strace is not installed";
  Device device;
  writeFiles(device, {});
  device.remove(kBlacklist);
  const std::string log = "/data/system/strace.log";
  RunOptions options = traced({"-f", "-qq", "-o", log, "-e", "trace=renameat2", "-e",
                               "inject=renameat2:delay_enter=4000000"});
  auto save = std::async(std::launch::async, [&] { return askPage(device, "save", saveRequest(""), options); });
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (newFileIn(device).empty() && std::chrono::steady_clock::now() < deadline &&
         save.wait_for(5ms) != std::future_status::ready) {
  }
  // The flush and the last look take milliseconds; the rename waits four
  // seconds.
  std::this_thread::sleep_for(1500ms);
  device.write(kBlacklist, R"({"blacklist":["com.someone.else"]})");
  const auto changed = device.snapshot();
  const PageAnswer answer = save.get();
  EXPECT_NE(device.read(log).find("= -1 EEXIST"), std::string::npos) << device.read(log);
  device.remove(log);
  auto expected = changed;
  expected.erase(log);
  for (auto it = expected.begin(); it != expected.end();)
    it = it->first.find("/.blacklist.json.") != std::string::npos ? expected.erase(it) : std::next(it);
  expectNotSaved(answer, {"changed"}, expected, device);
}

// The folder moved away while the rename was under way (here, during the
// folder's flush right after it): the new list went with it, so the save
// isn't one, and the folder at the path is left as it is.
TEST(PageSave, AFolderMovedAwayRightAfterTheRenameIsNoSave) {
  SLX_REQUIRE_SANDBOX();
  if (!haveStrace()) GTEST_SKIP() << "strace is not installed";
  for (const bool another : {false, true}) {
    Device device;
    writeFiles(device, {.blacklist = nullptr});
    device.mkdir(kFolder);
    device.write(kBlacklist, kOld);
    const std::string token = readToken(device);
    RunOptions options = traced({"-f", "-qq", "-o", "/dev/null", "-e", "trace=fsync", "-e",
                                 "inject=fsync:delay_enter=3000000"});
    auto save = std::async(std::launch::async, [&] { return askPage(device, "save", saveRequest(token), options); });
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (device.read(kBlacklist) != kOverOld && std::chrono::steady_clock::now() < deadline &&
           save.wait_for(5ms) != std::future_status::ready) {
    }
    ASSERT_EQ(device.read(kBlacklist), kOverOld) << "the rename never came";
    fs::rename(device.host(kFolder), device.host("/sdcard/Android/moved"));
    if (another) {
      device.mkdir(kFolder);
      device.write(kBlacklist, kOld);
    }
    const PageAnswer answer = save.get();
    expectNotSaved(answer, {"changed"}, device.snapshot(), device);
    EXPECT_EQ(textOf(answer["message"]), "the blacklist's folder was moved away right after the save") << another;
  }
}

// The folder's flush after the rename failing: the file already holds the
// new list, so the save is one (a page told otherwise would refuse its next
// save as "changed"), with a warning and the new token.
TEST(PageSave, AFailedFlushOfTheFolderIsASaveWithAWarning) {
  SLX_REQUIRE_SANDBOX();
  if (!haveStrace()) GTEST_SKIP() << "strace is not installed";
  Device device;
  writeFiles(device, {.blacklist = kOld.c_str()});
  const std::string token = readToken(device);
  const PageAnswer save = askPage(device, "save", saveRequest(token),
                                  traced({"-f", "-qq", "-o", "/dev/null", "-e", "trace=fsync", "-e",
                                          "inject=fsync:error=EIO"}));
  EXPECT_EQ(save.run.status, 0);
  EXPECT_EQ(save.run.out, R"({"version":1,"saved":true,"token":")" + sha256Hex(kOverOld) +
                              R"(","warning":"the folder couldn't be flushed (sync /sdcard/Android/slxhelper: )"
                              R"(input/output error): a power cut soon may bring the old list back"})"
                              "\n");
  EXPECT_EQ(device.read(kBlacklist), kOverOld);
  EXPECT_EQ(readToken(device), sha256Hex(kOverOld));
}

// A save killed part-way leaves its new file behind. A later save removes
// such files once they are old, and nothing else: not one of another name
// or kind, not a fresh one (a save under way), not through a link.
TEST(PageSave, RemovesOldLeftoversOfItsOwnNewFilesOnly) {
  SLX_REQUIRE_SANDBOX();
  Device device;
  writeFiles(device, {.blacklist = kOld.c_str()});
  const std::string hex(32, 'a');
  const std::string folder(kFolder);
  const std::string leftover = folder + "/.blacklist.json." + hex + ".new";
  const std::string leftover2 = folder + "/.blacklist.json.0123456789abcdef0123456789abcdef.new";
  const std::vector<std::string> kept = {
      folder + "/.blacklist.json." + std::string(31, 'a') + ".new",
      folder + "/.blacklist.json." + std::string(33, 'a') + ".new",
      folder + "/.blacklist.json." + std::string(32, 'A') + ".new",
      folder + "/.blacklist.json." + std::string(31, 'a') + "g.new",
      folder + "/.blacklist.json.new",
      folder + "/blacklist.json." + hex + ".new",
      folder + "/.blacklist.json." + hex + ".new.bak",
      folder + "/other.txt",
  };
  for (const std::string& path : kept) device.write(path, "kept");
  device.write(leftover, "left over");
  device.write(leftover2, "");
  const std::string fresh = folder + "/.blacklist.json." + std::string(32, 'f') + ".new";
  device.write(fresh, "a save under way");
  const std::string aFolder = folder + "/.blacklist.json." + std::string(32, 'b') + ".new";
  device.mkdir(aFolder);
  const std::string aLink = folder + "/.blacklist.json." + std::string(32, 'c') + ".new";
  device.write("/sdcard/Android/target", "the link's target");
  device.symlink("../target", aLink);
  // An hour old, all but the fresh one.
  const timespec hourAgo{::time(nullptr) - 3600, 0};
  const timespec times[2] = {hourAgo, hourAgo};
  for (const std::string& path : kept)
    ASSERT_EQ(::utimensat(AT_FDCWD, device.host(path).c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
  for (const std::string& path : {leftover, leftover2, aFolder, aLink, std::string("/sdcard/Android/target")})
    ASSERT_EQ(::utimensat(AT_FDCWD, device.host(path).c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
  const std::string token = readToken(device);
  auto before = device.snapshot();

  // Nothing is removed by a save that isn't one.
  device.write(kBlacklist, R"({"blacklist":["com.someone.else"]})");
  auto changed = device.snapshot();
  expectNotSaved(askPage(device, "save", saveRequest(token)), {"changed"}, changed, device);
  device.write(kBlacklist, kOld);

  before.erase(leftover);
  before.erase(leftover2);
  expectSaved(askPage(device, "save", saveRequest(token)), kOverOld, before, device);
}

// The new list is on the disk before its name is, and the name before the
// answer says so: the new file is made (never over anything), written and
// flushed, renamed over blacklist.json, the folder flushed, then answered.
TEST(PageSaveOrder, WriteFlushRenameFlushTheFolderThenAnswer) {
  SLX_REQUIRE_SANDBOX();
  if (!haveStrace()) GTEST_SKIP() << "strace is not installed";
  for (const bool overOld : {true, false}) {
    SCOPED_TRACE(overOld ? "over a file" : "where there was none");
    Device device;
    writeFiles(device, {.blacklist = overOld ? kOld.c_str() : nullptr});
    device.mkdir(kFolder);
    RunOptions options = traced({"-f", "-qq", "-y", "-e",
                                 "trace=openat,write,fdatasync,fsync,close,rename,renameat,renameat2"});
    options.page = true;
    options.input = saveRequest(readToken(device));
    options.writable = {"/sdcard/Android"};
    // Every call with the paths of its descriptors (-y), on standard error.
    const RunResult run = runTool(device, {"save"}, options);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.out, R"({"version":1,"saved":true,"token":")" + sha256Hex(overOld ? kOverOld : kFresh) + "\"}\n");

    const std::string newFile = std::string(kFolder) + "/.blacklist.json.";
    const std::string folder = "<" + std::string(kFolder) + ">";
    std::vector<std::string> steps;
    std::istringstream trace(run.err);
    for (std::string line; std::getline(trace, line);) {
      const auto call = [&](std::string_view name) { return line.find(std::string(name) + "(") != std::string::npos; };
      const bool onNew = line.find("<" + newFile) != std::string::npos;
      std::string step;
      if (call("openat") && line.find("\".blacklist.json.") != std::string::npos)
        step = line.find("O_CREAT|O_EXCL|O_NOFOLLOW") != std::string::npos ? "create" : "open without O_EXCL";
      if (call("write") && onNew) step = "write";
      if (call("fdatasync") && onNew) step = "sync the file";
      if ((call("rename") || call("renameat") || call("renameat2")) && line.find(" = 0") != std::string::npos)
        step = "rename";
      if (call("fsync") && line.find(folder) != std::string::npos)
        step = "sync the folder";
      if (call("write") && line.find("write(1") != std::string::npos) step = "answer";
      // One step for a write in several calls.
      if (!step.empty() && (steps.empty() || steps.back() != step)) steps.push_back(step);
    }
    EXPECT_EQ(steps, (std::vector<std::string>{"create", "write", "sync the file", "rename", "sync the folder",
                                               "answer"}))
        << run.err;
  }
}

// The old file is replaced, not written over: a second name for it (a hard
// link, or a reader that has it open) keeps the old bytes.
TEST(PageSave, ReplacesTheFileAndLeavesOtherNamesOfTheOldOne) {
  SLX_REQUIRE_SANDBOX();
  Device device;
  writeFiles(device, {.blacklist = kOld.c_str()});
  fs::create_hard_link(device.host(kBlacklist), device.host("/sdcard/Android/slxhelper/old.json"));
  const std::string token = readToken(device);
  auto before = device.snapshot();
  const PageAnswer save = askPage(device, "save", saveRequest(token));
  expectSaved(save, kOverOld, before, device);
  EXPECT_EQ(device.read("/sdcard/Android/slxhelper/old.json"), kOld);
  // The token answered is the one the next read gives.
  EXPECT_EQ(readToken(device), sha256Hex(kOverOld));
}

// On a full file system the new file can't be written: nothing is saved,
// and the old blacklist stays byte for byte.
TEST(PageSave, AFullFileSystemKeepsTheOldBlacklist) {
  SLX_REQUIRE_SANDBOX();
  for (const bool withFile : {true, false}) {
    SCOPED_TRACE(withFile ? "over a file" : "where there was none");
    Device device;
    writeFiles(device, {.blacklist = nullptr});
    TmpfsMount mount(device, kFolder, 64 * 1024);
    if (mount.failure()) GTEST_SKIP() << *mount.failure();
    if (withFile) device.write(kBlacklist, kOld);
    const std::string token = readToken(device);
    fillFileSystem(device, kFolder);
    const auto before = device.snapshot();
    const PageAnswer save = askPage(device, "save", saveRequest(token));
    expectNotSaved(save, {"failed"}, before, device);
    EXPECT_NE(textOf(save["message"]).find("no space left on device"), std::string::npos) << save.run.out;
  }
}

}  // namespace
}  // namespace slx::e2e
