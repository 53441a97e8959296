// The tool against the kernel's own cgroup v2 freezer: live processes in
// uid_<N>/pid_<M> groups of a real hierarchy, seen by the tool at
// /sys/fs/cgroup, are frozen and thawed, with the uid group at the top as
// Android 12 to 15 keep it, and under apps/ as the split layout does.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "page_answers.h"
#include "sandbox_runner.h"

namespace slx::e2e {
namespace {

using namespace std::chrono_literals;

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool writeFile(const std::string& path, const std::string& text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  return ::close(fd) == 0 && written;
}

// Waits up to `limit` for `holds` to come true.
template <class Condition>
bool eventually(Condition holds, std::chrono::milliseconds limit = 5s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!holds()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// The first cgroup v2 mount, from the mount table.
std::optional<std::string> cgroup2Mount() {
  std::ifstream table("/proc/self/mountinfo");
  std::string line;
  while (std::getline(table, line)) {
    const size_t dash = line.find(" - ");
    if (dash == std::string::npos || line.compare(dash + 3, 8, "cgroup2 ") != 0) continue;
    std::istringstream fields(line.substr(0, dash));
    std::string field;
    for (int i = 0; i < 5 && fields >> field; ++i) {
    }
    return field;  // the mount point, field 5
  }
  return std::nullopt;
}

// A scratch "slx-e2e-XXXXXX" folder in the cgroup v2 hierarchy holding the
// groups of one uid, in the folder `layout` below it ("" or "/apps"), with
// live processes put into them. Everything it made goes when it goes out of
// scope: the processes killed and reaped, the groups removed.
class KernelGroups {
 public:
  explicit KernelGroups(std::string layout) : layout_(std::move(layout)) {
    const std::optional<std::string> mount = cgroup2Mount();
    if (!mount) {
      unavailable_ = "no cgroup v2 hierarchy is mounted";
      return;
    }
    std::string pattern = *mount + "/slx-e2e-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
      unavailable_ = "the cgroup v2 hierarchy at " + *mount + " isn't writable: " + std::strerror(errno);
      return;
    }
    root_ = pattern;
    made_.push_back(root_);
    if (!layout_.empty() && !make(root_ + layout_)) return;
    if (!make(uidGroup())) return;
    if (::access((root_ + "/cgroup.freeze").c_str(), W_OK) != 0)
      unavailable_ = "this kernel's cgroup v2 has no freezer (cgroup.freeze)";
  }

  ~KernelGroups() {
    for (auto group = made_.rbegin(); group != made_.rend(); ++group) {
      // Kills everything in the group, frozen or not.
      if (::access((*group + "/cgroup.kill").c_str(), W_OK) == 0) (void)writeFile(*group + "/cgroup.kill", "1");
    }
    for (const pid_t pid : started_) {
      (void)::kill(pid, SIGKILL);
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }
    for (auto group = made_.rbegin(); group != made_.rend(); ++group) {
      // A group empties a moment after its last process died.
      const bool removed = eventually([&] { return ::rmdir(group->c_str()) == 0 || errno == ENOENT; }, 3s);
      if (!removed) std::fprintf(stderr, "could not remove the cgroup %s: %s\n", group->c_str(), std::strerror(errno));
    }
  }

  KernelGroups(const KernelGroups&) = delete;
  KernelGroups& operator=(const KernelGroups&) = delete;

  const std::optional<std::string>& unavailable() const { return unavailable_; }
  const std::string& root() const { return root_; }
  std::string uidGroup(const std::string& uid = "10123") const { return root_ + layout_ + "/uid_" + uid; }
  // The uid group as the tool sees it.
  std::string toolUidGroup(const std::string& uid = "10123") const {
    return "/sys/fs/cgroup" + layout_ + "/uid_" + uid;
  }

  bool make(const std::string& group) {
    if (::mkdir(group.c_str(), 0755) != 0) {
      unavailable_ = "can't create the cgroup " + group + ": " + std::strerror(errno);
      return false;
    }
    made_.push_back(group);
    return true;
  }

  // Starts `argv` inside `group`; the child moves itself there before it
  // runs the program, so everything it starts is in the group too.
  pid_t start(const std::string& group, std::vector<std::string> argv) {
    const std::string procs = group + "/cgroup.procs";
    std::vector<char*> cargv;
    for (std::string& arg : argv) cargv.push_back(arg.data());
    cargv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
      const int fd = ::open(procs.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd < 0 || ::write(fd, "0", 1) != 1) ::_exit(126);
      ::close(fd);
      ::execv(cargv[0], cargv.data());
      ::_exit(127);
    }
    if (pid > 0) started_.push_back(pid);
    return pid;
  }

 private:
  std::string layout_;
  std::string root_;
  std::vector<std::string> made_;  // in the order made
  std::vector<pid_t> started_;
  std::optional<std::string> unavailable_;
};

bool holds(const std::string& procs, pid_t pid) {
  std::istringstream lines(readFile(procs));
  std::string line;
  while (std::getline(lines, line))
    if (line == std::to_string(pid)) return true;
  return false;
}

bool frozen(const std::string& group, bool state) {
  return readFile(group + "/cgroup.events").find(state ? "frozen 1\n" : "frozen 0\n") != std::string::npos;
}

// How often a process went to sleep of its own accord: a ticking loop does
// so many times a second unless it is frozen.
long voluntarySwitches(pid_t pid) {
  std::istringstream status(readFile("/proc/" + std::to_string(pid) + "/status"));
  std::string line;
  constexpr std::string_view kKey = "voluntary_ctxt_switches:";
  while (std::getline(status, line))
    if (line.starts_with(kKey)) return std::stol(line.substr(kKey.size()));
  return -1;
}

struct Layout {
  const char* name;
  const char* folder;  // where the uid groups lie below the hierarchy's root
};

class KernelFreezer : public testing::TestWithParam<Layout> {};

TEST_P(KernelFreezer, FreezesAndThawsLiveProcessGroups) {
  SLX_REQUIRE_SANDBOX();
  KernelGroups groups(GetParam().folder);
  if (groups.unavailable()) GTEST_SKIP() << "no writable cgroup v2 freezer: " << *groups.unavailable();
  const std::string pid1 = groups.uidGroup() + "/pid_1";
  const std::string pid2 = groups.uidGroup() + "/pid_2";
  ASSERT_TRUE(groups.make(pid1) && groups.make(pid2)) << *groups.unavailable();

  const pid_t sleeper1 = groups.start(pid1, {"/bin/sleep", "1000"});
  const pid_t sleeper2 = groups.start(pid2, {"/bin/sleep", "1000"});
  const pid_t ticker = groups.start(pid2, {"/bin/sh", "-c", "while :; do sleep 0.01; done"});
  ASSERT_GT(sleeper1, 0);
  ASSERT_GT(sleeper2, 0);
  ASSERT_GT(ticker, 0);
  ASSERT_TRUE(eventually([&] {
    return holds(pid1 + "/cgroup.procs", sleeper1) && holds(pid2 + "/cgroup.procs", sleeper2) &&
           holds(pid2 + "/cgroup.procs", ticker);
  })) << "the processes didn't reach their groups";

  Device device;
  writeFiles(device, {});
  RunOptions options;
  options.cgroupHost = groups.root();
  // Both groups handled, and the kernel reports them in `state`.
  const auto expectRun = [&](const RunResult& run, const std::string& whitelist, bool state) {
    EXPECT_EQ(sortGroupBlocks(run.out), std::string(kBanner) + "com.example.chat uid:10123\n" +
                                            "Now processing:" + groups.toolUidGroup() + "/pid_1\n" +
                                            "Now processing:" + groups.toolUidGroup() + "/pid_2\n" + whitelist);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    for (const std::string& group : {pid1, pid2})
      EXPECT_TRUE(eventually([&] { return frozen(group, state); })) << readFile(group + "/cgroup.events");
  };

  expectRun(runTool(device, {"--freeze"}, options), "Freeze,nowWhiteList:\n[0#com.other]\n", true);

  // Only the process groups: the uid group itself is left alone.
  EXPECT_EQ(readFile(groups.uidGroup() + "/cgroup.freeze"), "0\n");
  const long before = voluntarySwitches(ticker);
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(voluntarySwitches(ticker), before) << "a frozen process went on running";

  expectRun(runTool(device, {"--unfreeze"}, options), "Unfreeze,nowWhiteList:\n[0#com.other 0#com.example.chat]\n",
            false);
  const long thawed = voluntarySwitches(ticker);
  EXPECT_TRUE(eventually([&] { return voluntarySwitches(ticker) > thawed + 3; })) << "a thawed process stayed stopped";
}

// Started from inside an app's own process group (as some ways of getting
// root do), the tool freezes the app's other groups but not its own: frozen,
// it would stop half way, holding the settings lock for ever.
TEST_P(KernelFreezer, NeverFreezesTheGroupItRunsIn) {
  SLX_REQUIRE_SANDBOX();
  KernelGroups groups(GetParam().folder);
  if (groups.unavailable()) GTEST_SKIP() << "no writable cgroup v2 freezer: " << *groups.unavailable();
  const std::string other = groups.uidGroup() + "/pid_1";
  const std::string own = groups.uidGroup() + "/pid_2";
  ASSERT_TRUE(groups.make(other) && groups.make(own)) << *groups.unavailable();
  const pid_t sleeper = groups.start(other, {"/bin/sleep", "1000"});
  ASSERT_GT(sleeper, 0);
  ASSERT_TRUE(eventually([&] { return holds(other + "/cgroup.procs", sleeper); }));

  Device device;
  writeFiles(device, {});
  RunOptions options;
  options.cgroupHost = groups.root();
  options.startInCgroup = own;
  options.timeout = std::chrono::seconds(60);
  const RunResult run = runTool(device, {"--freeze"}, options);

  EXPECT_FALSE(run.timedOut) << "the run froze itself";
  const std::string uidGroup = groups.toolUidGroup();
  EXPECT_EQ(sortGroupBlocks(run.out), std::string(kBanner) + "com.example.chat uid:10123\n" +
                                          "Now processing:" + uidGroup + "/pid_1\n" +
                                          "Now processing:" + uidGroup + "/pid_2\n" +
                                          "refusing to freeze own process group " + uidGroup + "/pid_2\n" +
                                          "Freeze,nowWhiteList:\n[0#com.other]\n");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(eventually([&] { return frozen(other, true); })) << readFile(other + "/cgroup.events");
  EXPECT_EQ(readFile(own + "/cgroup.freeze"), "0\n");
}

// User 999's copy of the app (an app clone) is frozen and thawed after user
// 0's, and a run started inside one of the clone's groups leaves that group
// alone as it does its own app's.
TEST_P(KernelFreezer, FreezesAndThawsAnotherUsersCopy) {
  SLX_REQUIRE_SANDBOX();
  KernelGroups groups(GetParam().folder);
  if (groups.unavailable()) GTEST_SKIP() << "no writable cgroup v2 freezer: " << *groups.unavailable();
  const std::string owner = groups.uidGroup() + "/pid_1";
  const std::string clone = groups.uidGroup("99910123") + "/pid_1";
  const std::string own = groups.uidGroup("99910123") + "/pid_2";
  ASSERT_TRUE(groups.make(owner) && groups.make(groups.uidGroup("99910123")) && groups.make(clone) &&
              groups.make(own))
      << *groups.unavailable();
  const pid_t ownerSleeper = groups.start(owner, {"/bin/sleep", "1000"});
  const pid_t cloneSleeper = groups.start(clone, {"/bin/sleep", "1000"});
  ASSERT_GT(ownerSleeper, 0);
  ASSERT_GT(cloneSleeper, 0);
  ASSERT_TRUE(eventually([&] {
    return holds(owner + "/cgroup.procs", ownerSleeper) && holds(clone + "/cgroup.procs", cloneSleeper);
  }));

  Device device;
  writeFiles(device, {});
  RunOptions options;
  options.cgroupHost = groups.root();
  options.startInCgroup = own;
  options.timeout = std::chrono::seconds(60);
  const std::string user0 = groups.toolUidGroup();
  const std::string user999 = groups.toolUidGroup("99910123");

  const RunResult freeze = runTool(device, {"--freeze"}, options);
  EXPECT_FALSE(freeze.timedOut) << "the run froze itself";
  EXPECT_EQ(sortGroupBlocks(freeze.out),
            std::string(kBanner) + "com.example.chat uid:10123\nNow processing:" + user0 + "/pid_1\n" +
                "com.example.chat uid:99910123\nNow processing:" + user999 + "/pid_1\nNow processing:" + user999 +
                "/pid_2\nrefusing to freeze own process group " + user999 + "/pid_2\n" +
                "Freeze,nowWhiteList:\n[0#com.other]\n");
  EXPECT_EQ(freeze.status, 0) << freeze.err;
  for (const std::string& group : {owner, clone})
    EXPECT_TRUE(eventually([&] { return frozen(group, true); })) << group << readFile(group + "/cgroup.events");
  EXPECT_EQ(readFile(own + "/cgroup.freeze"), "0\n");

  const RunResult thaw = runTool(device, {"--unfreeze"}, options);
  EXPECT_EQ(thaw.status, 0) << thaw.err;
  EXPECT_NE(thaw.out.find("com.example.chat uid:99910123\n"), std::string::npos) << thaw.out;
  for (const std::string& group : {owner, clone})
    EXPECT_TRUE(eventually([&] { return frozen(group, false); })) << group << readFile(group + "/cgroup.events");
}

// What the page's backend answers for the first app of its state: each
// copy as "user uid: processes/frozen".
std::string pageState(const Device& device, const RunOptions& options) {
  const PageAnswer answer = askPage(device, "state", "{}", options);
  const auto& apps = listOf(answer["apps"]);
  if (apps.empty()) return "<no app> " + answer.run.out;
  std::string summary;
  for (const json::Value& copy : listOf(std::get<json::Object>(apps[0].data).back().value)) {
    const auto& members = std::get<json::Object>(copy.data);
    summary += std::to_string(static_cast<long>(numberOf(members[0].value))) + " " + textOf(members[1].value) + ": " +
               std::to_string(static_cast<long>(numberOf(members[2].value))) + "/" +
               std::to_string(static_cast<long>(numberOf(members[3].value))) + "\n";
  }
  return summary;
}

// The page's backend reads what the kernel says of each process group: all
// frozen after a freezing run, part of them, thawed again by someone else,
// and another user's copy; and it freezes or thaws nothing itself.
TEST_P(KernelFreezer, PageStateSaysWhatTheKernelReports) {
  SLX_REQUIRE_SANDBOX();
  KernelGroups groups(GetParam().folder);
  if (groups.unavailable()) GTEST_SKIP() << "no writable cgroup v2 freezer: " << *groups.unavailable();
  const std::string pid1 = groups.uidGroup() + "/pid_1";
  const std::string pid2 = groups.uidGroup() + "/pid_2";
  const std::string clone = groups.uidGroup("99910123") + "/pid_1";
  ASSERT_TRUE(groups.make(pid1) && groups.make(pid2) && groups.make(groups.uidGroup("99910123")) &&
              groups.make(clone))
      << *groups.unavailable();
  for (const std::string& group : {pid1, pid2, clone}) {
    const pid_t sleeper = groups.start(group, {"/bin/sleep", "1000"});
    ASSERT_GT(sleeper, 0);
    ASSERT_TRUE(eventually([&] { return holds(group + "/cgroup.procs", sleeper); }));
  }
  Device device;
  writeFiles(device, {});
  RunOptions options;
  options.cgroupHost = groups.root();
  const auto settle = [&](const std::string& group, bool state) {
    EXPECT_TRUE(eventually([&] { return frozen(group, state); })) << group << readFile(group + "/cgroup.events");
  };

  EXPECT_EQ(pageState(device, options), "0 10123: 2/0\n999 99910123: 1/0\n");

  // Part of the app: one group frozen by hand.
  ASSERT_TRUE(writeFile(pid1 + "/cgroup.freeze", "1"));
  settle(pid1, true);
  EXPECT_EQ(pageState(device, options), "0 10123: 2/1\n999 99910123: 1/0\n");

  // A freezing run: every copy's groups, frozen as the state is read right
  // after it (the kernel stops the tasks a moment after the write; the
  // state waits for that).
  EXPECT_EQ(runTool(device, {"--freeze"}, options).status, 0);
  EXPECT_EQ(pageState(device, options), "0 10123: 2/2\n999 99910123: 1/1\n");

  // Thawed again by another writer (the system, another tool).
  ASSERT_TRUE(writeFile(pid2 + "/cgroup.freeze", "0") && writeFile(clone + "/cgroup.freeze", "0"));
  settle(pid2, false);
  settle(clone, false);
  EXPECT_EQ(pageState(device, options), "0 10123: 2/1\n999 99910123: 1/0\n");

  // Asking changed nothing.
  EXPECT_EQ(readFile(pid1 + "/cgroup.freeze"), "1\n");
  EXPECT_EQ(readFile(pid2 + "/cgroup.freeze"), "0\n");
  EXPECT_EQ(readFile(clone + "/cgroup.freeze"), "0\n");
}

INSTANTIATE_TEST_SUITE_P(Layouts, KernelFreezer, testing::Values(Layout{"Flat", ""}, Layout{"Split", "/apps"}),
                         CaseName());

}  // namespace
}  // namespace slx::e2e
