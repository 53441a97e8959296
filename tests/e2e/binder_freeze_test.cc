// The binder step of a freeze and a thaw, on a machine without binder: a
// stand-in device node at /dev/binder (/dev/null answers every ioctl with
// ENOTTY, /dev/urandom with EINVAL) and strace's fault injection on ioctl
// play the kernel's part. Each case pins the output, the control file's
// bytes afterwards, and the order of the calls that matter: the device's
// opens, its ioctls, the reads and writes of cgroup.freeze, the reads of
// cgroup.procs and /proc/locks. Where one call's answer must differ from the
// next one's, or the pid a call names matters, binder_answers.cc answers in
// the kernel's place.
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
// poke, every one also leaves sync_recv bit 1 set: a call is pending, it
// came in while the process was being frozen; or bit 0 alone: a call came
// in after the freeze and was refused.
const std::string kAllSucceed = "inject=ioctl:retval=0";
const std::string kCallPending = "inject=ioctl:retval=0:poke_exit=@arg3=000000000200000000000000";
const std::string kCallRefused = "inject=ioctl:retval=0:poke_exit=@arg3=000000000100000000000000";
// The tool's question about itself answered, every later call left to the
// stand-in device.
const std::string kAskAnswered = "inject=ioctl:retval=0:when=1";

const std::string kOpen = "open /dev/binder";
const std::string kAsk = "BINDER_GET_FROZEN_INFO = 0";
const std::string kFreeze = "BINDER_FREEZE = 0";
const std::string kInfo = "BINDER_GET_FROZEN_INFO = 0";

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
  const char* procs = "7\n";        // the group's cgroup.procs; null: none
};

std::string processing(const char* group) { return "Now processing:" + kGroupFolder + "/" + group + "\n"; }
std::string binderError(const char* description) {
  return "binder " + kGroupFolder + "/pid_7: " + description + "\n";
}

std::vector<Case> cases() {
  const std::string busy = "not freezing " + kGroupFolder + "/pid_7: busy in a binder call\n";
  // Frozen, a call pending, undone binder first: in the scan and in each of the two later rounds.
  std::vector<std::string> pending = {kOpen, kAsk};
  for (int round = 0; round < 3; ++round) {
    if (round > 0) pending.push_back("pause");
    pending.insert(pending.end(), {"read", "procs", kFreeze, "write 1", kInfo, kFreeze, "write 0"});
  }
  return {
      // No binder: the cgroup alone, as ever, after two failed opens and no
      // read; a run that left a group frozen looks at the file locks once.
      {"NoDevice", nullptr, "", {"--freeze"}, "pid_7", "0", processing("pid_7"), "1",
       {"open /dev/binder: ENOENT", "open /dev/binderfs/binder: ENOENT", "write 1", "locks"}},
      // A device whose kernel doesn't answer the question about the tool itself.
      {"DeviceWithoutFreezeCalls", "/dev/null", "", {"--freeze"}, "pid_7", "0", processing("pid_7"), "1",
       {kOpen, "BINDER_GET_FROZEN_INFO = ENOTTY", "write 1", "locks"}},
      // Nothing written, nothing looked for.
      {"NoUidGroupOpensNoDevice", "/dev/null", kAllSucceed, {"--freeze"}, nullptr, "0",
       "open " + kGroupFolder + ": no such file or directory\n", nullptr, {}},
      {"FrozenInBinderThenInTheCgroup", "/dev/null", kAllSucceed, {"--freeze"}, "pid_7", "0", processing("pid_7"), "1",
       {kOpen, kAsk, "read", "procs", kFreeze, "write 1", kInfo, "locks"}},
      // Whoever froze the group owns its binder state.
      {"AlreadyFrozenGroupGetsNoBinderStep", "/dev/null", kAllSucceed, {"--freeze"}, "pid_7", "1",
       processing("pid_7"), "1", {kOpen, kAsk, "read", "write 1", "locks"}},
      // A process without binder.
      {"NoBinderInTheProcess", "/dev/urandom", kAskAnswered, {"--freeze"}, "pid_7", "0", processing("pid_7"), "1",
       {kOpen, kAsk, "read", "procs", "BINDER_FREEZE = EINVAL", "write 1", "locks"}},
      {"OtherBinderErrorIsPrintedAndTheGroupFrozen", "/dev/null", kAskAnswered, {"--freeze"}, "pid_7", "0",
       processing("pid_7") + binderError("inappropriate ioctl for device"), "1",
       {kOpen, kAsk, "read", "procs", "BINDER_FREEZE = ENOTTY", "write 1", "locks"}},
      // A call that arrived between the two freezes would wait for the thaw:
      // undone, binder first, in the scan and in both later rounds, then the
      // group is left running.
      {"CallPendingEveryRoundLeavesTheGroupRunning", "/dev/null", kCallPending, {"--freeze"}, "pid_7", "0",
       processing("pid_7") + busy, "0", pending},
      // A call refused after the freeze has its answer: nobody waits.
      {"RefusedCallLeavesTheGroupFrozen", "/dev/null", kCallRefused, {"--freeze"}, "pid_7", "0", processing("pid_7"),
       "1", {kOpen, kAsk, "read", "procs", kFreeze, "write 1", kInfo, "locks"}},
      // The processes are what cgroup.procs lists; none listed, none frozen in binder.
      {"NoMemberListGetsNoBinderStep", "/dev/null", kAllSucceed, {"--freeze"}, "pid_7", "0", processing("pid_7"), "1",
       {kOpen, kAsk, "read", "procs", "write 1", "locks"}, false, nullptr},
      {"EmptyMemberListGetsNoBinderStep", "/dev/null", kAllSucceed, {"--unfreeze"}, "pid_7", "1", processing("pid_7"),
       "0", {kOpen, kAsk, "procs", "write 0"}, false, ""},
      {"ThawedInBinderThenInTheCgroup", "/dev/null", kAllSucceed, {"--unfreeze"}, "pid_7", "1", processing("pid_7"),
       "0", {kOpen, kAsk, "procs", kFreeze, "write 0"}},
      {"ThawWithNothingFrozenInBinder", "/dev/urandom", kAskAnswered, {"--unfreeze"}, "pid_7", "1",
       processing("pid_7"), "0", {kOpen, kAsk, "procs", "BINDER_FREEZE = EINVAL", "write 0"}},
      {"ThawErrorIsPrintedAndTheGroupThawed", "/dev/null", kAskAnswered, {"--unfreeze"}, "pid_7", "1",
       processing("pid_7") + binderError("inappropriate ioctl for device"), "0",
       {kOpen, kAsk, "procs", "BINDER_FREEZE = ENOTTY", "write 0"}},
      // Frozen in binder but not in its cgroup, every call to the running
      // process would fail: the binder freeze is undone.
      {"UnwritableGroupIsThawedInBinderAgain", "/dev/null", kAllSucceed, {"--freeze"}, "pid_7", "0",
       processing("pid_7") + "open " + kGroupFolder + "/pid_7/cgroup.freeze: is a directory\n", nullptr,
       {kOpen, kAsk, "read", "procs", kFreeze, kFreeze}, true},
      // One device for the run, kept from the freeze to the thaw; nothing
      // left frozen, no look at the locks.
      {"FreezeAndThawShareOneDevice", "/dev/null", kAllSucceed, {"--freeze", "--unfreeze"}, "pid_7", "0",
       processing("pid_7") + processing("pid_7"), "0",
       {kOpen, kAsk, "read", "procs", kFreeze, "write 1", kInfo, "procs", kFreeze, "write 0"}},
  };
}

// The calls of the log that tell the binder step apart, one word each.
std::vector<std::string> callsOf(const std::string& log) {
  static const std::regex open(R"re(openat\(AT_FDCWD[^,]*, "(/dev/binder[^"]*)", [^)]*\) = (-1 (\w+)|\d+))re");
  static const std::regex ioctl(R"re(ioctl\(\d+(<[^>]*>)?, (BINDER_\w+), .*\) = (-1 (\w+)|0))re");
  static const std::regex control(R"re(openat\(\d+<[^>]*>, "[^"]*/cgroup\.freeze", (O_\w+))re");
  static const std::regex write(R"re(write\(\d+<[^>]*/cgroup\.freeze>, "(\d)")re");
  static const std::regex procs(R"re(openat\(\d+<[^>]*>, "[^"]*/cgroup\.procs")re");
  static const std::regex locks(R"re(openat\(AT_FDCWD[^,]*, "/proc/locks")re");
  static const std::regex pause(R"re(^\d+ +(clock_)?nanosleep\()re");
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
    } else if (std::regex_search(line, procs)) {
      calls.push_back("procs");
    } else if (std::regex_search(line, locks)) {
      calls.push_back("locks");
    } else if (std::regex_search(line, pause)) {
      calls.push_back("pause");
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
  if (c.group && c.procs) device.write(kGroupFolder + "/" + c.group + "/cgroup.procs", c.procs);
  auto expected = device.snapshot();

  // An emulator's own threads sleep too; the cases that pause run natively alone.
  const bool emulated = std::getenv("SLX_RUNNER") != nullptr;
  std::vector<std::string> strace = {"-f", "-qq", "-y", "-o", kLog, "-e",
                                     emulated ? "trace=openat,ioctl,write" : "trace=openat,ioctl,write,nanosleep,clock_nanosleep"};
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

// The calls as binder_answers logs them.
std::string freezeCall(int pid, const char* answer = "0") {
  return "BINDER_FREEZE " + std::to_string(pid) + " 1 0 = " + answer;
}
std::string thawCall(int pid, const char* answer = "0") {
  return "BINDER_FREEZE " + std::to_string(pid) + " 0 0 = " + answer;
}
std::string infoCall(int pid, int sync = 0) {
  return "BINDER_GET_FROZEN_INFO " + std::to_string(pid) + " = sync=" + std::to_string(sync);
}

// A process group of the fixture: its uid, name, cgroup.procs (null: none),
// and its control file's bytes before and after the run.
struct Group {
  const char* uid;
  const char* name;
  const char* procs;
  const char* before;
  const char* after;
};

const std::string kCopyFolder = "/sys/fs/cgroup/uid_1010123";
const std::string kCopyFound = "com.example.chat uid:1010123\n";
std::string processingIn(const std::string& folder, const char* group) {
  return "Now processing:" + folder + "/" + group + "\n";
}
std::string busyLine(const std::string& folder, const char* group) {
  return "not freezing " + folder + "/" + group + ": busy in a binder call\n";
}

// Outcomes per pid and per round, which binder_answers gives in the
// kernel's place, answering the freezes and the questions in turn (the
// first question, about the tool itself, always 0). Its log shows the pids
// each call names, the control file's reads and writes, the member lists
// read, the pauses and the look at the file locks.
struct TurnCase {
  const char* name;
  std::vector<Group> groups;
  const char* freezes;  // binder_answers --freeze
  const char* infos;    // binder_answers --info, after the tool's question
  std::string lines;    // what the run prints after the package's first line
  std::vector<std::string> calls;  // after the tool's question
  std::vector<std::string> args = {"--freeze"};
  const char* locks = nullptr;     // the fixture at /proc/locks
  bool binder = true;              // false: no device, the cgroup alone
  const char* controlOpens = "";   // binder_answers --control-opens
};

const Group kOneGroup = {"10123", "pid_7", "7\n", "0", "1"};

std::vector<TurnCase> turnCases() {
  const std::string seven = processing("pid_7");
  return {
      // The group's members, not its name: pid 7 is not in the group.
      {"EveryListedProcessFrozenNotTheOneTheNameGives",
       {{"10123", "pid_7", "8\n9\n", "0", "1"}},
       "0,0",
       "0,0",
       seven,
       {"read", "procs", freezeCall(8), freezeCall(9), "write 1", infoCall(8), infoCall(9), "locks"}},
      // Busy: that pid thawed (the kernel undoes none of its contexts) and
      // those frozen before it; the group tried again after a pause.
      {"BusyProcessUndoesItselfAndThoseBeforeItThenFreesUp",
       {{"10123", "pid_7", "7\n8\n9\n", "0", "1"}},
       "0,EAGAIN,0,0,0,0,0",
       "0,0,0",
       seven,
       {"read", "procs", freezeCall(7), freezeCall(8, "EAGAIN"), thawCall(8), thawCall(7), "pause", "read", "procs",
        freezeCall(7), freezeCall(8), freezeCall(9), "write 1", infoCall(7), infoCall(8), infoCall(9), "locks"}},
      {"BusyInEveryRoundIsLeftRunningWithItsLineLast",
       {{"10123", "pid_7", "7\n", "0", "0"}},
       "EAGAIN,0,EAGAIN,0,EAGAIN,0",
       "",
       seven + busyLine(kGroupFolder, "pid_7"),
       {"read", "procs", freezeCall(7, "EAGAIN"), thawCall(7), "pause", "read", "procs", freezeCall(7, "EAGAIN"),
        thawCall(7), "pause", "read", "procs", freezeCall(7, "EAGAIN"), thawCall(7)}},
      // Two busy groups wait out the same two pauses; their lines come in
      // the order met, once the rounds are over.
      {"BusyGroupsShareThePauses",
       {{"10123", "pid_7", "7\n", "0", "0"}, {"1010123", "pid_8", "8\n", "0", "0"}},
       "EAGAIN,0,EAGAIN,0,EAGAIN,0,EAGAIN,0,EAGAIN,0,EAGAIN,0",
       "",
       seven + kCopyFound + processingIn(kCopyFolder, "pid_8") + busyLine(kGroupFolder, "pid_7") +
           busyLine(kCopyFolder, "pid_8"),
       {"read", "procs", freezeCall(7, "EAGAIN"), thawCall(7), "read", "procs", freezeCall(8, "EAGAIN"), thawCall(8),
        "pause", "read", "procs", freezeCall(7, "EAGAIN"), thawCall(7), "read", "procs", freezeCall(8, "EAGAIN"),
        thawCall(8), "pause", "read", "procs", freezeCall(7, "EAGAIN"), thawCall(7), "read", "procs",
        freezeCall(8, "EAGAIN"), thawCall(8)}},
      // A call pending after the cgroup's freeze: binder thawed first, then
      // the cgroup, so that the running app never refuses a call.
      {"PendingCallUndoneBinderFirstThenFreedInTheNextRound",
       {kOneGroup},
       "0,0,0",
       "sync=2,0",
       seven,
       {"read", "procs", freezeCall(7), "write 1", infoCall(7, 2), thawCall(7), "write 0", "pause", "read", "procs",
        freezeCall(7), "write 1", infoCall(7), "locks"}},
      // Bit 0 alone: a call came in after the freeze and was refused at once.
      {"RefusedCallLeavesTheGroupFrozen", {kOneGroup}, "0", "sync=1", seven,
       {"read", "procs", freezeCall(7), "write 1", infoCall(7, 1), "locks"}},
      // Thawed with the run: the busy line at once, no later round.
      {"FreezeAndThawSayBusyAtOnce",
       {{"10123", "pid_7", "7\n", "0", "0"}},
       "EAGAIN,0,0",
       "",
       seven + busyLine(kGroupFolder, "pid_7") + seven,
       {"read", "procs", freezeCall(7, "EAGAIN"), thawCall(7), "procs", thawCall(7), "write 0"},
       {"--freeze", "--unfreeze"}},
      {"InterruptedFreezeIsMadeAgain", {kOneGroup}, "EINTR,0", "0", seven,
       {"read", "procs", freezeCall(7, "EINTR"), freezeCall(7), "write 1", infoCall(7), "locks"}},
      // Another error is that process's: printed, and the others go on.
      {"RefusedFreezeIsPrintedAndTheOthersFrozen",
       {{"10123", "pid_7", "7\n8\n", "0", "1"}},
       "EPERM,0",
       "0",
       seven + binderError("operation not permitted"),
       {"read", "procs", freezeCall(7, "EPERM"), freezeCall(8), "write 1", infoCall(8), "locks"}},
      // A process outside waits for a lock that pid 7 of the frozen group
      // holds: thawed again, binder first, with a line; a waiter inside
      // another group left frozen (pid 8) is no reason.
      {"LockHolderWithAWaiterOutsideIsThawed",
       {{"10123", "pid_7", "7\n", "0", "0"}, {"1010123", "pid_8", "8\n", "0", "1"}},
       "0,0,0",
       "0,0",
       seven + kCopyFound + processingIn(kCopyFolder, "pid_8") + "thawed " + kGroupFolder +
           "/pid_7: pid 99 waits for a file lock it holds\n",
       {"read", "procs", freezeCall(7), "write 1", infoCall(7), "read", "procs", freezeCall(8), "write 1", infoCall(8),
        "locks", "procs", "procs", "procs", thawCall(7), "write 0"},
       {"--freeze"},
       "1: POSIX  ADVISORY  WRITE 8 00:1a:12 0 EOF\n"
       "1: -> POSIX  ADVISORY  WRITE 7 00:1a:12 0 EOF\n"
       "2: FLOCK  ADVISORY  WRITE 7 00:1a:13 0 EOF\n"
       "2: -> FLOCK  ADVISORY  WRITE 99 00:1a:13 0 EOF\n"
       "2: -> FLOCK  ADVISORY  WRITE 98 00:1a:13 0 EOF\n"},
      // Thawed in binder but still frozen in its cgroup, its callers would
      // wait for ever: frozen in binder again, so that they are refused.
      {"ThawThatCantBeWrittenFreezesInBinderAgain",
       {{"10123", "pid_7", "7\n", "1", "1"}},
       "0,0",
       "",
       seven + "open " + kGroupFolder + "/pid_7/cgroup.freeze: input/output error\n",
       {"procs", thawCall(7), "read", freezeCall(7)},
       {"--unfreeze"},
       nullptr,
       true,
       "EIO"},
      // Without binder, the member lists are read for the look alone.
      {"LockHolderThawedWithoutBinder",
       {{"10123", "pid_7", "7\n", "0", "0"}},
       "",
       "",
       seven + "thawed " + kGroupFolder + "/pid_7: pid 99 waits for a file lock it holds\n",
       {"write 1", "locks", "procs", "write 0"},
       {"--freeze"},
       "1: POSIX  ADVISORY  WRITE 7 00:1a:12 0 EOF\n1: -> POSIX  ADVISORY  WRITE 99 00:1a:12 0 EOF\n",
       false},
      // A lock nobody waits for: frozen, as before, and no list read.
      {"LockWithoutAWaiterLeavesTheGroupFrozen", {kOneGroup}, "", "", seven, {"write 1", "locks"}, {"--freeze"},
       "1: POSIX  ADVISORY  WRITE 7 00:1a:12 0 EOF\n2: OFDLCK ADVISORY  READ  -1 00:1a:14 0 EOF\n", false},
  };
}

class BinderTurns : public testing::TestWithParam<TurnCase> {};

TEST_P(BinderTurns, OutputControlFilesAndCalls) {
  SLX_REQUIRE_SANDBOX();
#if !defined(__x86_64__)
  GTEST_SKIP() << "binder_answers reads and sets x86_64 registers only";
#endif
  if (std::getenv("SLX_RUNNER") != nullptr)
    GTEST_SKIP() << "the emulator answers binder's ioctls itself, and none reaches the kernel";
  const TurnCase& c = GetParam();
  Device device;
  writeFiles(device, {});
  for (const Group& g : c.groups) {
    const std::string folder = std::string("/sys/fs/cgroup/uid_") + g.uid + "/" + g.name;
    device.write(folder + "/cgroup.freeze", g.before);
    if (g.procs) device.write(folder + "/cgroup.procs", g.procs);
  }
  auto expected = device.snapshot();

  // The log on the host, outside the device tree: the tracer runs outside the sandbox.
  const std::string log = device.root() + ".calls";
  const std::string locks = device.root() + ".locks";
  // No strace, but traced all the same: a sanitized build's leak check can't run under a tracer.
  RunOptions options = traced({});
  const std::string infos = std::string("0") + (*c.infos ? "," : "") + c.infos;
  options.outside = {BINDER_ANSWERS, log, "--info", infos, "--freeze", *c.freezes ? c.freezes : "0"};
  if (*c.controlOpens) options.outside.insert(options.outside.end(), {"--control-opens", c.controlOpens});
  options.outside.push_back("--");
  if (c.binder) options.binderNode = "/dev/null";
  if (c.locks) {
    std::ofstream(locks) << c.locks;
    options.locksFile = locks;
  }
  const RunResult run = runTool(device, c.args, options);

  const bool unfreeze = c.args.back() == "--unfreeze";
  const bool freeze = c.args.front() == "--freeze";
  EXPECT_EQ(run.out, kFound + c.lines + (freeze ? kFreezeList : "") + (unfreeze ? kThawList : ""));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  std::vector<std::string> calls;
  {
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) calls.push_back(line);
  }
  std::remove(log.c_str());
  std::remove(locks.c_str());
  // The tool's question about itself, by the pid it has in the sandbox.
  if (c.binder && !calls.empty() && calls.front().starts_with("BINDER_GET_FROZEN_INFO ") &&
      calls.front().ends_with(" = sync=0"))
    calls.erase(calls.begin());
  else if (c.binder)
    ADD_FAILURE() << "no question about the tool itself first";
  EXPECT_EQ(calls, c.calls);
  for (const Group& g : c.groups)
    expected[std::string("/sys/fs/cgroup/uid_") + g.uid + "/" + g.name + "/cgroup.freeze"] = g.after;
  expected[std::string(kFreezerConfig)] =
      savedFreezer(unfreeze ? R"(["0#com.example.chat","0#com.other"])" : R"(["0#com.other"])");
  EXPECT_EQ(device.snapshot(), expected);
}

INSTANTIATE_TEST_SUITE_P(Turns, BinderTurns, testing::ValuesIn(turnCases()), CaseName());

}  // namespace
}  // namespace slx::e2e
