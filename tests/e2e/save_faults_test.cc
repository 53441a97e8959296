// A settings save struck at each of its steps, by a kill or by a failing call
// (strace stops the tool at the chosen system call on the settings file):
// the file afterwards holds the old settings or the new ones, never a mix,
// and the next run reads it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "sandbox_runner.h"

namespace slx::e2e {
namespace {

// The old text is indented, so the compact new text of --freeze is shorter;
// the old text of --unfreeze is compact and the new one longer.
const std::string kShrinkingOld =
    "{\n  \"blackPendingSet\": null,\n  \"freezeMode\": \"\",\n  \"ongoingAppSet\": null,\n"
    "  \"playAppSet\": null,\n  \"whiteAppSet\": [\"0#com.example.chat\", \"0#com.other\"],\n"
    "  \"whiteProcessSet\": null\n}\n";
const std::string kShrinkingNew = savedFreezer(R"(["0#com.other"])");
const std::string kGrowingOld = R"({"whiteAppSet":["0#com.other"]})";
const std::string kGrowingNew = savedFreezer(R"(["0#com.other","0#com.example.chat"])");

enum class Left { Old, New, NewPadded };

struct Case {
  const char* name;
  bool shrinking;
  const char* call;   // the system call struck, on the freezer configuration
  int occurrence;     // which of its calls on that file (the load closes it once)
  bool kill;          // killed there; otherwise the call fails with EIO
  Left left;
  const char* reported;  // the failure's error line, for a failed call
};

const Case kCases[] = {
    {"ShrinkKilledBeforeReserving", true, "fallocate", 1, true, Left::Old, ""},
    {"ShrinkKilledBeforeWriting", true, "pwrite64", 1, true, Left::Old, ""},
    {"ShrinkKilledBeforeSyncing", true, "fdatasync", 1, true, Left::NewPadded, ""},
    {"ShrinkKilledBeforeCutting", true, "ftruncate", 1, true, Left::NewPadded, ""},
    {"ShrinkKilledBeforeSyncingTheCut", true, "fdatasync", 2, true, Left::New, ""},
    {"ShrinkKilledBeforeClosing", true, "close", 2, true, Left::New, ""},
    {"ShrinkReservingFails", true, "fallocate", 1, false, Left::Old, "write"},
    {"ShrinkWritingFails", true, "pwrite64", 1, false, Left::Old, "write"},
    {"ShrinkSyncingFails", true, "fdatasync", 1, false, Left::NewPadded, "sync"},
    {"ShrinkCuttingFails", true, "ftruncate", 1, false, Left::NewPadded, "write"},
    {"ShrinkSyncingTheCutFails", true, "fdatasync", 2, false, Left::New, "sync"},
    {"ShrinkClosingFails", true, "close", 2, false, Left::New, "close"},
    {"GrowKilledBeforeReserving", false, "fallocate", 1, true, Left::Old, ""},
    {"GrowKilledBeforeWriting", false, "pwrite64", 1, true, Left::Old, ""},
    {"GrowKilledBeforeSyncing", false, "fdatasync", 1, true, Left::New, ""},
    {"GrowKilledBeforeClosing", false, "close", 2, true, Left::New, ""},
    {"GrowReservingFails", false, "fallocate", 1, false, Left::Old, "write"},
    {"GrowWritingFails", false, "pwrite64", 1, false, Left::Old, "write"},
    {"GrowSyncingFails", false, "fdatasync", 1, false, Left::New, "sync"},
    {"GrowClosingFails", false, "close", 2, false, Left::New, "close"},
};

class SaveFault : public testing::TestWithParam<Case> {};

TEST_P(SaveFault, LeavesTheOldOrTheNewSettings) {
  SLX_REQUIRE_SANDBOX();
  if (!haveStrace()) GTEST_SKIP() << "strace is not installed";
  const Case& c = GetParam();
  const std::string& old = c.shrinking ? kShrinkingOld : kGrowingOld;
  const std::string& fresh = c.shrinking ? kShrinkingNew : kGrowingNew;
  Device device;
  writeFiles(device, {.freezer = old.c_str()});

  const RunOptions options =
      traced({"-f", "-qq", "-o", "/dev/null", "-P", std::string(kFreezerConfig), "-e",
              std::string("inject=") + c.call + (c.kill ? ":signal=SIGKILL" : ":error=EIO") +
                  ":when=" + std::to_string(c.occurrence)});
  const RunResult run = runTool(device, {c.shrinking ? "--freeze" : "--unfreeze"}, options);

  if (c.kill) {
    EXPECT_EQ(run.status, 128 + 9) << run.out << run.err;
  } else {
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    const std::string line = std::string(c.reported) + " " + std::string(kFreezerConfig) + ": input/output error\n";
    EXPECT_NE(run.out.find(line), std::string::npos) << run.out;
  }
  switch (c.left) {
    case Left::Old: EXPECT_EQ(device.read(kFreezerConfig), old); break;
    case Left::New: EXPECT_EQ(device.read(kFreezerConfig), fresh); break;
    case Left::NewPadded:
      ASSERT_LT(fresh.size(), old.size());
      EXPECT_EQ(device.read(kFreezerConfig), fresh + std::string(old.size() - fresh.size(), ' '));
      break;
  }

  // The next run loads what was left as settings.
  const RunResult next = runTool(device, {});
  EXPECT_EQ(next.err, "");
  EXPECT_EQ(next.status, 0);
}

INSTANTIATE_TEST_SUITE_P(Steps, SaveFault, testing::ValuesIn(kCases), CaseName());

// The text is on the disk before anything can follow it: the flush comes
// after the write and before the cut, and the cut is flushed in turn before
// the close and the save's line.
TEST(SaveOrder, FlushedBeforeTheCutAndTheCutBeforeTheCloseAndTheNextLine) {
  SLX_REQUIRE_SANDBOX();
  if (!haveStrace()) GTEST_SKIP() << "strace is not installed";
  Device device;
  writeFiles(device, {.freezer = kShrinkingOld.c_str()});
  // Every call with the path of its descriptors (-y), on standard error.
  const RunResult run =
      runTool(device, {"--freeze"}, traced({"-f", "-qq", "-y", "-e", "trace=pwrite64,fdatasync,ftruncate,close,write"}));
  ASSERT_EQ(run.status, 0) << run.out << run.err;

  const std::string file = "<" + std::string(kFreezerConfig) + ">";
  std::vector<std::string> steps;
  std::istringstream trace(run.err);
  for (std::string line; std::getline(trace, line);) {
    const bool onFile = line.find(file) != std::string::npos;
    if (onFile && line.find("pwrite64(") != std::string::npos) steps.push_back("write");
    if (onFile && line.find("fdatasync(") != std::string::npos) steps.push_back("sync");
    if (onFile && line.find("ftruncate(") != std::string::npos) steps.push_back("cut");
    // The load closes the file too, before anything was written.
    if (onFile && line.find("close(") != std::string::npos && !steps.empty()) steps.push_back("close");
    if (line.find("write(1") != std::string::npos && line.find("[0#com.other]") != std::string::npos)
      steps.push_back("line");
  }
  EXPECT_EQ(steps, (std::vector<std::string>{"write", "sync", "cut", "sync", "close", "line"})) << run.err;
}

}  // namespace
}  // namespace slx::e2e
