// Runs a command, and every process it starts, under ptrace, and answers
// the binder ioctls that they make in the kernel's place, one answer after
// the other for each kind of call; any call past its list (and every other
// system call) goes on to the kernel. What strace's fault injection can't
// do: one outcome for the first call and another for the next ones of the
// same system call.
//
//   binder_answers LOG [--freeze ANSWERS] [--info ANSWERS] [--control-opens ANSWERS] -- COMMAND [ARG...]
//
// ANSWERS is a comma-separated list of outcomes, "0" or an error's name
// (EAGAIN, EINVAL, EPERM, EINTR, ENOTTY); --freeze answers BINDER_FREEZE, --info
// BINDER_GET_FROZEN_INFO, where "sync=N" also answers 0 and gives sync_recv
// the value N; --control-opens answers the opens of a cgroup.freeze for
// writing, where "0" lets the open through to the kernel. LOG, a host file, gets one line per answered or passed binder
// call, with the pid it names (and a freeze's enable and timeout):
// "BINDER_FREEZE 7 1 0 = EAGAIN", "BINDER_GET_FROZEN_INFO 7 = sync=2"; and
// one per call that shows where the binder calls fall: "read" (a
// cgroup.freeze opened to be read), "procs" (a cgroup.procs opened),
// "locks" (/proc/locks opened), "write 1" (a write of that one byte, which
// only the control file gets), "pause" (a sleep). x86_64 only.
#include <linux/android/binder.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace {

const std::map<std::string, int> kErrors = {{"0", 0},         {"EAGAIN", EAGAIN}, {"EINVAL", EINVAL}, {"EPERM", EPERM},
                                            {"EINTR", EINTR}, {"ENOTTY", ENOTTY}, {"EIO", EIO}};

std::string nameOf(int err) {
  for (const auto& [name, value] : kErrors)
    if (value == err) return name;
  return std::to_string(err);
}

// An answer: an error number (0 for success), and for a successful
// BINDER_GET_FROZEN_INFO the sync_recv it gives.
struct Answer {
  int err = 0;
  unsigned syncReceived = 0;
};

bool parse(const char* list, std::deque<Answer>* answers) {
  std::string text = list;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = std::min(text.find(',', start), text.size());
    const std::string word = text.substr(start, end - start);
    if (word.starts_with("sync=") && word.size() > 5) {
      answers->push_back({0, static_cast<unsigned>(std::stoul(word.substr(5)))});
    } else {
      const auto found = kErrors.find(word);
      if (found == kErrors.end()) return false;
      answers->push_back({found->second, 0});
    }
    start = end + 1;
  }
  return true;
}

// `size` bytes of the tracee's memory at `address`.
std::string peek(pid_t pid, unsigned long long address, size_t size) {
  std::string bytes;
  while (bytes.size() < size) {
    errno = 0;
    const long word = ::ptrace(PTRACE_PEEKDATA, pid, reinterpret_cast<void*>(address + bytes.size()), nullptr);
    if (errno != 0) break;
    bytes.append(reinterpret_cast<const char*>(&word), sizeof word);
  }
  bytes.resize(std::min(bytes.size(), size));
  return bytes;
}

// The tracee's text at `address`, up to its NUL (at most 4 KiB).
std::string peekString(pid_t pid, unsigned long long address) {
  std::string text;
  while (text.size() < 4096 && text.find('\0') == std::string::npos) {
    const std::string word = peek(pid, address + text.size(), sizeof(long));
    if (word.empty()) break;
    text += word;
  }
  return text.substr(0, text.find('\0'));
}

unsigned word32(const std::string& bytes, size_t offset) {
  unsigned value = 0;
  if (bytes.size() >= offset + 4) std::memcpy(&value, bytes.data() + offset, 4);
  return value;
}

struct Pending {
  bool inSyscall = false;
  bool answered = false;  // the call at hand was skipped and gets `answer`
  Answer answer;
  const char* call = nullptr;
  std::string what;  // the call's pid, and a freeze's enable and timeout
  unsigned long long argument = 0;
};

}  // namespace

int main(int argc, char** argv) {
#if defined(__x86_64__)
  if (argc < 4) return 64;
  FILE* log = std::fopen(argv[1], "w");
  if (log == nullptr) return 66;
  std::deque<Answer> freezes, infos, controlOpens;
  int i = 2;
  for (; i < argc && std::strcmp(argv[i], "--") != 0; i += 2) {
    if (i + 1 >= argc) return 64;
    std::deque<Answer>* list = std::strcmp(argv[i], "--freeze") == 0 ? &freezes
                            : std::strcmp(argv[i], "--info") == 0 ? &infos
                            : std::strcmp(argv[i], "--control-opens") == 0 ? &controlOpens
                                                                   : nullptr;
    if (list == nullptr || !parse(argv[i + 1], list)) return 64;
  }
  if (i + 1 >= argc) return 64;
  char** command = argv + i + 1;

  const pid_t child = ::fork();
  if (child < 0) return 71;
  if (child == 0) {
    ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    ::raise(SIGSTOP);
    ::execvp(command[0], command);
    _exit(127);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return 71;
  const long options = PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL | PTRACE_O_TRACEFORK | PTRACE_O_TRACEVFORK |
                       PTRACE_O_TRACECLONE | PTRACE_O_TRACEEXEC;
  ::ptrace(PTRACE_SETOPTIONS, child, nullptr, reinterpret_cast<void*>(options));
  ::ptrace(PTRACE_SYSCALL, child, nullptr, nullptr);

  std::map<pid_t, Pending> tracees;
  int exitStatus = 0;
  for (;;) {
    const pid_t pid = ::waitpid(-1, &status, __WALL);
    if (pid < 0) {
      if (errno == EINTR) continue;
      break;  // none left
    }
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
      tracees.erase(pid);
      if (pid == child) exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      continue;
    }
    if (!WIFSTOPPED(status)) continue;
    int signal = 0;
    const int stop = WSTOPSIG(status);
    if (stop == (SIGTRAP | 0x80)) {
      Pending& p = tracees[pid];
      user_regs_struct regs{};
      ::ptrace(PTRACE_GETREGS, pid, nullptr, &regs);
      if (!p.inSyscall) {
        p.inSyscall = true;
        p.answered = false;
        p.call = nullptr;
        if (regs.orig_rax == SYS_openat) {
          const std::string path = peekString(pid, regs.rsi);
          const char* seen = nullptr;
          if (path.ends_with("/cgroup.freeze") && (regs.rdx & O_ACCMODE) == O_RDONLY) seen = "read";
          if (path.ends_with("/cgroup.procs")) seen = "procs";
          if (path == "/proc/locks") seen = "locks";
          if (seen != nullptr) std::fprintf(log, "%s\n", seen);
          if (path.ends_with("/cgroup.freeze") && (regs.rdx & O_ACCMODE) != O_RDONLY && !controlOpens.empty()) {
            const Answer answer = controlOpens.front();
            controlOpens.pop_front();
            if (answer.err != 0) {
              p.answered = true;
              p.answer = answer;
              regs.orig_rax = static_cast<unsigned long long>(-1);  // skipped
              ::ptrace(PTRACE_SETREGS, pid, nullptr, &regs);
            }
          }
        } else if (regs.orig_rax == SYS_write && regs.rdx == 1) {
          std::fprintf(log, "write %s\n", peek(pid, regs.rsi, 1).c_str());
        } else if (regs.orig_rax == SYS_nanosleep || regs.orig_rax == SYS_clock_nanosleep) {
          std::fprintf(log, "pause\n");
        }
        std::fflush(log);
        if (regs.orig_rax == SYS_ioctl) {
          const auto cmd = static_cast<unsigned int>(regs.rsi);
          std::deque<Answer>* list = nullptr;
          p.argument = regs.rdx;
          if (cmd == BINDER_FREEZE) {
            p.call = "BINDER_FREEZE";
            list = &freezes;
            const std::string info = peek(pid, regs.rdx, 12);
            p.what = std::to_string(word32(info, 0)) + " " + std::to_string(word32(info, 4)) + " " +
                     std::to_string(word32(info, 8));
          } else if (cmd == BINDER_GET_FROZEN_INFO) {
            p.call = "BINDER_GET_FROZEN_INFO";
            list = &infos;
            p.what = std::to_string(word32(peek(pid, regs.rdx, 4), 0));
          }
          if (list != nullptr && !list->empty()) {
            p.answered = true;
            p.answer = list->front();
            list->pop_front();
            regs.orig_rax = static_cast<unsigned long long>(-1);  // skipped
            ::ptrace(PTRACE_SETREGS, pid, nullptr, &regs);
          }
        }
      } else {
        p.inSyscall = false;
        const bool info = p.call != nullptr && std::strcmp(p.call, "BINDER_GET_FROZEN_INFO") == 0;
        if (p.answered) {
          regs.rax = static_cast<unsigned long long>(-static_cast<long long>(p.answer.err));
          ::ptrace(PTRACE_SETREGS, pid, nullptr, &regs);
          // sync_recv and async_recv, after the pid: the driver's answer.
          if (info && p.answer.err == 0)
            ::ptrace(PTRACE_POKEDATA, pid, reinterpret_cast<void*>(p.argument + 4),
                     reinterpret_cast<void*>(static_cast<unsigned long>(p.answer.syncReceived)));
        }
        if (p.call != nullptr) {
          const long long rc = static_cast<long long>(regs.rax);
          std::string outcome = rc >= 0 ? "0" : nameOf(static_cast<int>(-rc));
          if (info && rc >= 0) outcome = "sync=" + std::to_string(word32(peek(pid, p.argument + 4, 4), 0));
          std::fprintf(log, "%s %s = %s\n", p.call, p.what.c_str(), outcome.c_str());
          std::fflush(log);
        }
      }
    } else if (status >> 16 != 0) {
      // A fork, clone or exec event: nothing to pass on.
    } else if (stop == SIGSTOP && !tracees.contains(pid)) {
      tracees[pid];  // a new child's first stop
    } else {
      signal = stop;
    }
    ::ptrace(PTRACE_SYSCALL, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(signal)));
  }
  std::fclose(log);
  return exitStatus;
#else
  (void)argc;
  (void)argv;
  return 77;  // not on this architecture
#endif
}
