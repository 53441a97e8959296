// A settings save struck at each of its steps, by a kill or by a failing call
// (strace stops the tool at the chosen system call on the settings file):
// the file afterwards holds the old settings or the new ones, never a mix,
// and the next run reads it.
#include <gtest/gtest.h>

#include <cstdlib>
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
    {"ShrinkKilledBeforeCutting", true, "ftruncate", 1, true, Left::NewPadded, ""},
    {"ShrinkKilledBeforeClosing", true, "close", 2, true, Left::New, ""},
    {"ShrinkReservingFails", true, "fallocate", 1, false, Left::Old, "write"},
    {"ShrinkWritingFails", true, "pwrite64", 1, false, Left::Old, "write"},
    {"ShrinkCuttingFails", true, "ftruncate", 1, false, Left::NewPadded, "write"},
    {"ShrinkClosingFails", true, "close", 2, false, Left::New, "close"},
    {"GrowKilledBeforeReserving", false, "fallocate", 1, true, Left::Old, ""},
    {"GrowKilledBeforeWriting", false, "pwrite64", 1, true, Left::Old, ""},
    {"GrowKilledBeforeClosing", false, "close", 2, true, Left::New, ""},
    {"GrowReservingFails", false, "fallocate", 1, false, Left::Old, "write"},
    {"GrowWritingFails", false, "pwrite64", 1, false, Left::Old, "write"},
    {"GrowClosingFails", false, "close", 2, false, Left::New, "close"},
};

class SaveFault : public testing::TestWithParam<Case> {};

TEST_P(SaveFault, LeavesTheOldOrTheNewSettings) {
  SLX_REQUIRE_SANDBOX();
  if (std::system("command -v strace >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  const Case& c = GetParam();
  const std::string& old = c.shrinking ? kShrinkingOld : kGrowingOld;
  const std::string& fresh = c.shrinking ? kShrinkingNew : kGrowingNew;
  Device device;
  writeFiles(device, {.freezer = old.c_str()});

  RunOptions options;
  options.strace = {"-f", "-qq", "-o", "/dev/null", "-P", std::string(kFreezerConfig), "-e",
                    std::string("inject=") + c.call + (c.kill ? ":signal=SIGKILL" : ":error=EIO") +
                        ":when=" + std::to_string(c.occurrence)};
  // The leak check of a sanitized build can't run under a tracer.
  if (const char* asan = std::getenv("ASAN_OPTIONS"))
    options.env.emplace_back("ASAN_OPTIONS", std::string(asan) + ":detect_leaks=0");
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

}  // namespace
}  // namespace slx::e2e
