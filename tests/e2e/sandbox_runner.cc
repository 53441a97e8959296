/*
 * Runs the tool under test inside a sandbox, over a throw-away directory tree on the host that
 * stands in for the device's file system. A test fills the tree through device paths, and runTool
 * turns its options into one long command line for the sandbox script, starts it and collects both
 * outputs and the exit status. Snapshots of the tree, taken before and after a run, show what the
 * run changed. A mounted tmpfs must be gone before the tree it lies in is removed, so a TmpfsMount
 * has to be declared after its Device.
 */
#include "sandbox_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace slx::e2e {
namespace fs = std::filesystem;

Device::Device() {
  // mkdtemp fills in the six X's in place, so the pattern holds the real folder name afterwards.
  std::string pattern = (fs::temp_directory_path() / "slx-device-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp: " + std::string(std::strerror(errno)));
  root_ = pattern;
}

Device::~Device() {
  // Errors are swallowed because a destructor must not throw; at worst part of the tree stays
  // behind.
  std::error_code ignored;
  // Make everything removable again, whatever a test did to the modes.
  for (auto it = fs::recursive_directory_iterator(root_, ignored); it != fs::recursive_directory_iterator();
       it.increment(ignored)) {
    // The mode is changed before the iterator moves on, so a locked folder is open by the time it
    // is entered. Links are skipped because the change would go through them to the target, which
    // may lie outside the tree.
    if (!it->is_symlink()) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::remove_all(root_, ignored);
}

// Plain joining, so devicePath must begin with a slash. The path operator / would drop the root
// when given an absolute path.
std::string Device::host(std::string_view devicePath) const { return root_ + std::string(devicePath); }

// Creates missing parent folders. An existing file is truncated in place rather than replaced, so
// a hard link to it sees the new content too.
void Device::write(std::string_view devicePath, std::string_view content) const {
  const fs::path path = host(devicePath);
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out) throw std::runtime_error("can't write " + path.string());
}

std::string Device::read(std::string_view devicePath) const {
  std::ifstream in(host(devicePath), std::ios::binary);
  // A marker instead of an exception, so that a comparison simply fails and shows it. A file that
  // exists but can't be opened gives the same marker.
  if (!in) return "<missing>";
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool Device::exists(std::string_view devicePath) const {
  std::error_code ignored;
  // The status of the link itself is taken, so a dangling link counts as existing.
  return fs::exists(fs::symlink_status(host(devicePath), ignored));
}

void Device::mkdir(std::string_view devicePath) const { fs::create_directories(host(devicePath)); }

// The target is stored as given, not mapped into the tree: an absolute one means a device path
// inside the sandbox, but the host's own path when followed from here.
void Device::symlink(std::string_view target, std::string_view devicePath) const {
  const fs::path path = host(devicePath);
  fs::create_directories(path.parent_path());
  fs::create_symlink(std::string(target), path);
}

// Takes a whole folder with its content; a link goes without its target, and a path with nothing
// there is no error.
void Device::remove(std::string_view devicePath) const { fs::remove_all(host(devicePath)); }

// Maps each device path to its content or a marker for its kind. Modes, owners and times aren't
// recorded, so a change to those alone goes unseen.
std::map<std::string, std::string> Device::snapshot() const {
  std::map<std::string, std::string> entries;
  for (auto it = fs::recursive_directory_iterator(root_); it != fs::recursive_directory_iterator(); ++it) {
    const std::string devicePath = it->path().string().substr(root_.size());
    // Links must be tested first: the two checks below follow them and would report the target's
    // kind.
    if (it->is_symlink()) {
      entries[devicePath] = "-> " + fs::read_symlink(it->path()).string();
    } else if (it->is_directory()) {
      entries[devicePath] = "<dir>";
    } else if (it->is_regular_file()) {
      entries[devicePath] = read(devicePath);
    } else {
      entries[devicePath] = "<special>";  // a FIFO would block a read
    }
  }
  return entries;
}

// A failure is kept in failure_ rather than thrown, so that a test can skip where mounting isn't
// permitted. The size is in bytes: 64 * 1024 becomes "size=65536,mode=0755".
TmpfsMount::TmpfsMount(const Device& device, std::string_view devicePath, size_t size)
    : path_(device.host(devicePath)) {
  std::error_code error;
  fs::create_directories(path_, error);
  if (error) {
    failure_ = "can't create " + path_ + ": " + error.message();
    return;
  }
  const std::string options = "size=" + std::to_string(size) + ",mode=0755";
  if (::mount("slx-e2e", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
    failure_ = "can't mount a tmpfs at " + path_ + ": " + std::strerror(errno);
}

TmpfsMount::~TmpfsMount() {
  // Detached, so that a file still open somewhere can't keep it on the host.
  if (!failure_) (void)::umount2(path_.c_str(), MNT_DETACH);
}

// The filler file stays in the folder, so a snapshot to compare with must be taken after this
// call.
void fillFileSystem(const Device& device, std::string_view deviceFolder) {
  const std::string path = device.host(deviceFolder) + "/filler";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("open " + path + ": " + std::strerror(errno));
  const std::string block(4096, 'f');
  int failure = 0;
  for (;;) {
    const ssize_t n = ::write(fd, block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    // A short write isn't the end yet; the next one takes what is left or reports ENOSPC.
    if (n > 0) continue;
    failure = n < 0 ? errno : ENOSPC;
    break;
  }
  ::close(fd);
  if (failure != ENOSPC) throw std::runtime_error("write " + path + ": " + std::strerror(failure));
}

// Makes outputs comparable when groups were processed in a different order. A block is a "Now
// processing:" line with the lines about its group after it; neighbouring blocks form a run,
// sorted as whole blocks. Any other line ends the run and keeps its place: blocks b, a, then
// "done", then block c come out as a, b, "done", c.
std::string sortGroupBlocks(std::string_view out) {
  std::vector<std::string_view> lines;
  while (!out.empty()) {
    const size_t end = out.find('\n');
    // The newline stays with its line, so joining the lines gives back the text exactly, even when
    // the last has none.
    const size_t length = end == std::string_view::npos ? out.size() : end + 1;
    lines.push_back(out.substr(0, length));
    out.remove_prefix(length);
  }
  constexpr std::string_view kProcessing = "Now processing:";
  std::string sorted;
  std::vector<std::string> run;  // the blocks of the run at hand
  std::string group;             // the group of the last block
  auto flush = [&] {
    std::sort(run.begin(), run.end());
    for (const std::string& block : run) sorted += block;
    run.clear();
    // Cleared together with the run: a group that isn't empty therefore means that run.back()
    // exists.
    group.clear();
  };
  for (std::string_view line : lines) {
    if (line.starts_with(kProcessing)) {
      group = std::string(line.substr(kProcessing.size()));
      if (group.ends_with('\n')) group.pop_back();
      run.emplace_back(line);
    } else if (!group.empty() && (line.find(group + "/cgroup.freeze: ") != std::string_view::npos ||
                                  line.ends_with(" " + group + "\n"))) {
      run.back() += line;
    } else {
      flush();
      sorted += line;
    }
  }
  // The last run has no other line after it to end it.
  flush();
  return sorted;
}

// A null member leaves its file unwritten; the cgroup folder is made in either case.
void writeFiles(const Device& device, const Files& files) {
  if (files.blacklist) device.write(kBlacklist, files.blacklist);
  if (files.freezer) device.write(kFreezerConfig, files.freezer);
  if (files.advance) device.write(kAdvanceConfig, files.advance);
  if (files.packages) device.write(kPackages, files.packages);
  device.mkdir("/sys/fs/cgroup");
}

// Both arguments are raw JSON, pasted in unchecked. unknownMembers goes last, without a leading
// comma, as in "x":1.
std::string savedFreezer(std::string_view whiteAppSet, std::string_view unknownMembers) {
  std::string text = R"({"blackPendingSet":null,"freezeMode":"","ongoingAppSet":null,"playAppSet":null,"whiteAppSet":)";
  text += whiteAppSet;
  text += R"(,"whiteProcessSet":null)";
  if (!unknownMembers.empty()) {
    text += ',';
    text += unknownMembers;
  }
  text += '}';
  return text;
}

RunOptions traced(std::vector<std::string> straceArgs) {
  RunOptions options;
  options.strace = std::move(straceArgs);
  // The leak check of a sanitized build can't run under a tracer.
  if (const char* asan = std::getenv("ASAN_OPTIONS"))
    options.env.emplace_back("ASAN_OPTIONS", std::string(asan) + ":detect_leaks=0");
  return options;
}

bool haveStrace() { return std::system("command -v strace >/dev/null 2>&1") == 0; }

std::optional<std::string> sandboxUnavailable() {
  if (std::system("command -v bwrap >/dev/null 2>&1") != 0) return "bubblewrap (bwrap) is not installed";
  // Tried for real, since an installed bwrap may still be denied the namespaces it needs. The
  // static keeps the answer, so the trial runs once per process.
  static const bool works = std::system("bwrap --ro-bind /usr /usr --symlink usr/bin /bin --symlink usr/lib /lib "
                                        "--symlink usr/lib64 /lib64 true >/dev/null 2>&1") == 0;
  if (!works) return "bubblewrap can't create a sandbox on this machine";
  return std::nullopt;
}

namespace {

std::string binaryPath() {
  // The environment variable wins over the path compiled in, so another build can be tested
  // without recompiling.
  if (const char* path = std::getenv("SLXHELPER_BINARY")) return path;
  return SLXHELPER_BINARY;
}

}  // namespace

RunResult runTool(const Device& device, const std::vector<std::string>& args, const RunOptions& options) {
  std::vector<std::string> argv = {SLX_SANDBOX_SCRIPT};
  for (const std::string& path : options.readOnly) argv.insert(argv.end(), {"--ro", path});
  for (const std::string& path : options.writable) argv.insert(argv.end(), {"--rw", path});
  if (options.locked) argv.push_back("--locked");
  if (options.page) argv.push_back("--page");
  if (options.cgroupHost) argv.insert(argv.end(), {"--cgroup", *options.cgroupHost});
  if (options.binderNode) argv.insert(argv.end(), {"--binder", *options.binderNode});
  if (options.locksFile) argv.insert(argv.end(), {"--locks", *options.locksFile});
  for (const auto& [name, value] : options.env) argv.insert(argv.end(), {"--setenv", name, value});
  // The wrappers, outermost first: the unprivileged user, the start in a
  // group, strace.
  if (options.asUid) {
    const std::string id = std::to_string(*options.asUid);
    argv.insert(argv.end(), {"--wrap", "setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups",
                             "--inh-caps=-all", "--bounding-set=-all", ";"});
  }
  if (options.startInCgroup) {
    // The group as the sandbox sees it, below its /sys/fs/cgroup. Writing 0
    // moves the writer, the shell that then becomes the tool.
    const std::string& host = options.cgroupHost.value_or("");
    // The slash in the prefix keeps a sibling out: /cg/ab doesn't lie below /cg/a. With host
    // /cg/a, the group /cg/a/app becomes /sys/fs/cgroup/app/cgroup.procs.
    if (host.empty() || !options.startInCgroup->starts_with(host + "/"))
      throw std::invalid_argument("startInCgroup must lie below cgroupHost");
    const std::string procs = "/sys/fs/cgroup" + options.startInCgroup->substr(host.size()) + "/cgroup.procs";
    // The words after the script become $0 ("sh") and $1 (procs); shift drops the latter, and exec
    // keeps the process that was just moved.
    argv.insert(argv.end(), {"--wrap", "/bin/sh", "-c", "echo 0 >\"$1\" && shift && exec \"$@\"", "sh", procs, ";"});
  }
  if (!options.strace.empty()) {
    argv.insert(argv.end(), {"--wrap", "strace"});
    argv.insert(argv.end(), options.strace.begin(), options.strace.end());
    // The "--" stops strace from reading the tool's options as its own, and the ";" closes the
    // wrapper.
    argv.insert(argv.end(), {"--", ";"});
  }
  argv.push_back(device.root());
  argv.push_back(binaryPath());
  // Placed before the script, so this command starts the sandbox from outside. Its first word must
  // be a path, as posix_spawn doesn't search PATH.
  argv.insert(argv.begin(), options.outside.begin(), options.outside.end());
  argv.insert(argv.end(), args.begin(), args.end());

  int out[2], err[2];
  // Close-on-exec leaves the child only the copies made by dup2. A stray write end there could
  // hold back the end of file, a stray read end would keep a closed stdout alive.
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  if (options.stdoutClosed) {
    ::close(out[0]);
    // poll ignores a negative descriptor, so this slot simply stays silent.
    out[0] = -1;
  }
  // The tool meets a closed pipe as it would from a shell: with SIGPIPE in
  // its default state, whatever this test program does with it.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  // The input from a file of its own, removed once the run has it open.
  std::string inputPath = "/dev/null";
  if (options.input) {
    inputPath = (fs::temp_directory_path() / "slx-input-XXXXXX").string();
    const int fd = ::mkstemp(inputPath.data());
    if (fd < 0) throw std::runtime_error("mkstemp: " + std::string(std::strerror(errno)));
    const bool written = ::write(fd, options.input->data(), options.input->size()) ==
                         static_cast<ssize_t>(options.input->size());
    ::close(fd);
    if (!written) throw std::runtime_error("can't write " + inputPath);
  }
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, inputPath.c_str(), O_RDONLY, 0);
  std::vector<char*> cargv;
  for (std::string& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, cargv[0], &actions, &attributes, cargv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (options.input) ::unlink(inputPath.c_str());
  ::close(out[1]);
  ::close(err[1]);
  if (rc != 0) throw std::runtime_error("posix_spawn: " + std::string(std::strerror(rc)));

  RunResult result;
  // Both pipes are drained together, as a tool blocked on one full pipe would never finish the
  // other.
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = out[0] < 0 ? 1 : 2;
  const auto deadline = std::chrono::steady_clock::now() + options.timeout;
  while (open > 0) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 && !result.timedOut) {
      // bwrap takes everything inside the sandbox with it.
      result.timedOut = true;
      (void)::kill(pid, SIGKILL);
    }
    // After the kill the deadline no longer counts; the wait is for the pipes to close.
    const int waitMs = result.timedOut ? -1 : static_cast<int>(std::max<int64_t>(left.count(), 1));
    if (::poll(fds, 2, waitMs) < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("poll");
    }
    for (int i = 0; i < 2; ++i) {
      // Any event leads to a read, a hang-up without data included: the read then returns 0 and
      // closes the slot.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[65536];
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A death by signal is reported as a shell does: SIGKILL, number 9, gives 137.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

}  // namespace slx::e2e
