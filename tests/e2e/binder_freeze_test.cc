// The binder step of a freeze and a thaw, on a machine without binder: a
// stand-in device node at /dev/binder (/dev/null answers every ioctl with
// ENOTTY, /dev/urandom with EINVAL) and strace's fault injection on ioctl
// play the kernel's part. Each case pins the output, the control file's
// bytes afterwards, and the order of the calls that matter: the device's
// opens, its ioctls, and the reads and writes of cgroup.freeze. Where one
// call's answer must differ from the next one's, binder_answers.cc answers
// in the kernel's place.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "sandbox_runner.h"

namespace slx::e2e {
namespace {

const std::string kGroupFolder = "/sys/fs/cgroup/uid_10123";
const std::string kLog = "/data/system/calls.log";
const std::string kFound = std::string(kBanner) + "com.example.chat uid:10123\n";
const std::string kFreezeList = "Freeze,nowWhiteList:\n[0#com.other]\n";
const std::string kThawList = "Unfreeze,nowWhiteList:\n[0#com.example.chat 0#com.other]\n";

// Every ioctl answers 0 as the binder driver does on success; with the
// poke, every one also leaves sync_recv bit 1 set: a call came in while the
// process was being frozen.
const std::string kAllSucceed = "inject=ioctl:retval=0";
const std::string kCallPending = "inject=ioctl:retval=0:poke_exit=@arg3=000000000200000000000000";
// The tool's question about itself answered, every later call left to the
// stand-in device.
const std::string kAskAnswered = "inject=ioctl:retval=0:when=1";

const std::string kOpen = "open /dev/binder";
const std::string kAsk = "BINDER_GET_FROZEN_INFO = 0";
const std::string kFreeze = "BINDER_FREEZE = 0";

struct Case {
  const char* name;
  const char* node;    // the stand-in at /dev/binder; null: none
  std::string inject;  // strace's -e inject for ioctl; empty: none
  std::vector<std::string> args = {"--freeze"};
  const char* group = "pid_7";  // null: the app has no uid group
  const char* before = "0";     // the control file's bytes before the run
  std::string lines = {};       // what the groups print, after the package's line
  const char* after = "1";      // and afterwards
  std::vector<std::string> calls = {};
  bool controlIsDirectory = false;  // in place of the control file
};

std::string processing(const char* group) { return "Now processing:" + kGroupFolder + "/" + group + "\n"; }
std::string binderError(const char* description) {
  return "binder " + kGroupFolder + "/pid_7: " + description + "\n";
}

std::vector<Case> cases() {
  const std::string busy = "not freezing " + kGroupFolder + "/pid_7: busy in a binder call\n";
  std::vector<std::string> pending = {kOpen, kAsk, "read"};
  for (int i = 0; i < 3; ++i)
    pending.insert(pending.end(), {kFreeze, "write 1", "BINDER_GET_FROZEN_INFO = 0", "write 0", kFreeze});
  return {
      // No binder: the cgroup alone, as ever, after two failed opens and no read.
      {"NoDevice", nullptr, "", {"--freeze"}, "pid_7", "0", processing("pid_7"), "1",
       {"open /dev/binder: ENOENT", "open /dev/binderfs/binder: ENOENT", "write 1"}},
      // A device whose kernel doesn't answer the question about the tool itself.
      {"DeviceWithoutFreezeCalls", "/dev/null", "", {"--freeze"}, "pid_7", "0", processing("pid_7"), "1",
       {kOpen, "BINDER_GET_FROZEN_INFO = ENOTTY", "write 1"}},
      // Nothing written, nothing looked for.
      {"NoUidGroupOpensNoDevice", "/dev/null", kAllSucceed, {"--freeze"}, nullptr, "0",
       "open " + kGroupFolder + ": no such file or directory\n", nullptr, {}},
      {"FrozenInBinderThenInTheCgroup", "/dev/null", kAllSucceed, {"--freeze"}, "pid_7", "0", processing("pid_7"), "1",
       {kOpen, kAsk, "read", kFreeze, "write 1", "BINDER_GET_FROZEN_INFO = 0"}},
      // Whoever froze the group owns its binder state.
      {"AlreadyFrozenGroupGetsNoBinderStep", "/dev/null", kAllSucceed, {"--freeze"}, "pid_7", "1",
       processing("pid_7"), "1", {kOpen, kAsk, "read", "write 1"}},
      // A process without binder.
      {"NoBinderInTheProcess", "/dev/urandom", kAskAnswered, {"--freeze"}, "pid_7", "0", processing("pid_7"), "1",
       {kOpen, kAsk, "read", "BINDER_FREEZE = EINVAL", "write 1"}},
      {"OtherBinderErrorIsPrintedAndTheGroupFrozen", "/dev/null", kAskAnswered, {"--freeze"}, "pid_7", "0",
       processing("pid_7") + binderError("inappropriate ioctl for device"), "1",
       {kOpen, kAsk, "read", "BINDER_FREEZE = ENOTTY", "write 1"}},
      // A call that arrived between the two freezes would wait for the thaw:
      // undone, three times, then the group is left running.
      {"CallPendingThreeTimesLeavesTheGroupRunning", "/dev/null", kCallPending, {"--freeze"}, "pid_7", "0",
       processing("pid_7") + busy, "0", pending},
      // Only a name the kernel gives a pid names a process.
      {"GroupNameWithoutAPidGetsNoBinderStep", "/dev/null", kAllSucceed, {"--freeze"}, "pid_007", "0",
       processing("pid_007"), "1", {kOpen, kAsk, "write 1"}},
      {"ThawedInBinderThenInTheCgroup", "/dev/null", kAllSucceed, {"--unfreeze"}, "pid_7", "1", processing("pid_7"),
       "0", {kOpen, kAsk, kFreeze, "write 0"}},
      {"ThawWithNothingFrozenInBinder", "/dev/urandom", kAskAnswered, {"--unfreeze"}, "pid_7", "1",
       processing("pid_7"), "0", {kOpen, kAsk, "BINDER_FREEZE = EINVAL", "write 0"}},
      {"ThawErrorIsPrintedAndTheGroupThawed", "/dev/null", kAskAnswered, {"--unfreeze"}, "pid_7", "1",
       processing("pid_7") + binderError("inappropriate ioctl for device"), "0",
       {kOpen, kAsk, "BINDER_FREEZE = ENOTTY", "write 0"}},
      // Frozen in binder but not in its cgroup, every call to the running
      // process would fail: the binder freeze is undone.
      {"UnwritableGroupIsThawedInBinderAgain", "/dev/null", kAllSucceed, {"--freeze"}, "pid_7", "0",
       processing("pid_7") + "open " + kGroupFolder + "/pid_7/cgroup.freeze: is a directory\n", nullptr,
       {kOpen, kAsk, "read", kFreeze, kFreeze}, true},
      // One device for the run, kept from the freeze to the thaw.
      {"FreezeAndThawShareOneDevice", "/dev/null", kAllSucceed, {"--freeze", "--unfreeze"}, "pid_7", "0",
       processing("pid_7") + processing("pid_7"), "0",
       {kOpen, kAsk, "read", kFreeze, "write 1", "BINDER_GET_FROZEN_INFO = 0", kFreeze, "write 0"}},
  };
}

// The calls of the log that tell the binder step apart, one word each.
std::vector<std::string> callsOf(const std::string& log) {
  static const std::regex open(R"re(openat\(AT_FDCWD[^,]*, "(/dev/binder[^"]*)", [^)]*\) = (-1 (\w+)|\d+))re");
  static const std::regex ioctl(R"re(ioctl\(\d+(<[^>]*>)?, (BINDER_\w+), .*\) = (-1 (\w+)|0))re");
  static const std::regex control(R"re(openat\(\d+<[^>]*>, "[^"]*/cgroup\.freeze", (O_\w+))re");
  static const std::regex write(R"re(write\(\d+<[^>]*/cgroup\.freeze>, "(\d)")re");
  std::vector<std::string> calls;
  std::istringstream lines(log);
  std::string line;
  std::smatch m;
  while (std::getline(lines, line)) {
    if (std::regex_search(line, m, open)) {
      calls.push_back("open " + m[1].str() + (m[3].matched ? ": " + m[3].str() : ""));
    } else if (std::regex_search(line, m, ioctl)) {
      calls.push_back(m[2].str() + " = " + (m[4].matched ? m[4].str() : "0"));
    } else if (std::regex_search(line, m, control)) {
      if (m[1].str() == "O_RDONLY") calls.push_back("read");
    } else if (std::regex_search(line, m, write)) {
      calls.push_back("write " + m[1].str());
    }
  }
  return calls;
}

class BinderStep : public testing::TestWithParam<Case> {};

TEST_P(BinderStep, OutputControlFileAndCalls) {
  SLX_REQUIRE_SANDBOX();
  if (!haveStrace()) GTEST_SKIP() << "strace is not installed";
  const Case& c = GetParam();
  if (c.node != nullptr && std::getenv("SLX_RUNNER") != nullptr)
    GTEST_SKIP() << "the emulator answers binder's ioctls itself, and none reaches strace";
  Device device;
  writeFiles(device, {});
  const std::string control = kGroupFolder + "/" + (c.group ? c.group : "") + "/cgroup.freeze";
  if (c.controlIsDirectory) device.mkdir(control);
  else if (c.group) device.write(control, c.before);
  auto expected = device.snapshot();

  std::vector<std::string> strace = {"-f", "-qq", "-y", "-o", kLog, "-e", "trace=openat,ioctl,write"};
  if (!c.inject.empty()) strace.insert(strace.end(), {"-e", c.inject});
  RunOptions options = traced(strace);
  if (c.node) options.binderNode = c.node;
  const RunResult run = runTool(device, c.args, options);

  const bool freeze = c.args.front() == "--freeze";
  const bool unfreeze = c.args.back() == "--unfreeze";
  EXPECT_EQ(run.out, kFound + c.lines + (freeze ? kFreezeList : "") + (unfreeze ? kThawList : ""));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  const std::string log = device.read(kLog);
  EXPECT_EQ(callsOf(log), c.calls) << log;
  device.remove(kLog);
  if (c.after) expected[control] = c.after;
  expected[std::string(kFreezerConfig)] =
      savedFreezer(unfreeze ? R"(["0#com.example.chat","0#com.other"])" : R"(["0#com.other"])");
  EXPECT_EQ(device.snapshot(), expected);
}

INSTANTIATE_TEST_SUITE_P(Outcomes, BinderStep, testing::ValuesIn(cases()), CaseName());

// Outcomes that differ from one call to the next of the same kind, which
// binder_answers gives in the kernel's place: the freezes' answers in turn;
// the question about the tool itself, and the one after a freeze, answered 0.
struct TurnCase {
  const char* name;
  const char* freezes;  // binder_answers --freeze
  std::string lines;    // after the group's line
  const char* after;    // the control file's bytes afterwards ("0" before)
  std::vector<std::string> calls;
};

const TurnCase kTurnCases[] = {
    // In a call each time: never written.
    {"BusyThreeTimesLeavesTheGroupUntouched", "EAGAIN,EAGAIN,EAGAIN",
     "not freezing " + kGroupFolder + "/pid_7: busy in a binder call\n", "0",
     {kAsk, "BINDER_FREEZE = EAGAIN", "BINDER_FREEZE = EAGAIN", "BINDER_FREEZE = EAGAIN"}},
    {"FreeOnTheThirdTry", "EAGAIN,EAGAIN,0", "", "1",
     {kAsk, "BINDER_FREEZE = EAGAIN", "BINDER_FREEZE = EAGAIN", kFreeze, "BINDER_GET_FROZEN_INFO = 0"}},
    {"InterruptedFreezeIsMadeAgain", "EINTR,0", "", "1",
     {kAsk, "BINDER_FREEZE = EINTR", kFreeze, "BINDER_GET_FROZEN_INFO = 0"}},
    {"RefusedFreezeIsPrintedAndTheGroupFrozen", "EPERM", binderError("operation not permitted"), "1",
     {kAsk, "BINDER_FREEZE = EPERM"}},
};

class BinderTurns : public testing::TestWithParam<TurnCase> {};

TEST_P(BinderTurns, OutputControlFileAndCalls) {
  SLX_REQUIRE_SANDBOX();
#if !defined(__x86_64__)
  GTEST_SKIP() << "binder_answers reads and sets x86_64 registers only";
#endif
  if (std::getenv("SLX_RUNNER") != nullptr)
    GTEST_SKIP() << "the emulator answers binder's ioctls itself, and none reaches the kernel";
  const TurnCase& c = GetParam();
  Device device;
  writeFiles(device, {});
  const std::string control = kGroupFolder + "/pid_7/cgroup.freeze";
  device.write(control, "0");
  auto expected = device.snapshot();

  // The log on the host, outside the device tree: the tracer runs outside the sandbox.
  const std::string log = device.root() + ".calls";
  RunOptions options;
  options.outside = {BINDER_ANSWERS, log, "--info", "0,0", "--freeze", c.freezes, "--"};
  options.binderNode = "/dev/null";
  const RunResult run = runTool(device, {"--freeze"}, options);

  EXPECT_EQ(run.out, kFound + processing("pid_7") + c.lines + kFreezeList);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  std::vector<std::string> calls;
  {
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) calls.push_back(line);
  }
  std::remove(log.c_str());
  EXPECT_EQ(calls, c.calls);
  expected[control] = c.after;
  expected[std::string(kFreezerConfig)] = savedFreezer(R"(["0#com.other"])");
  EXPECT_EQ(device.snapshot(), expected);
}

INSTANTIATE_TEST_SUITE_P(Turns, BinderTurns, testing::ValuesIn(kTurnCases), CaseName());

}  // namespace
}  // namespace slx::e2e
