// Runs a command, and every process it starts, under ptrace, and answers
// the binder ioctls that they make in the kernel's place, one answer after
// the other for each kind of call; any call past its list (and every other
// system call) goes on to the kernel. What strace's fault injection can't
// do: one outcome for the first call and another for the next ones of the
// same system call.
//
//   binder_answers LOG [--freeze ANSWERS] [--info ANSWERS] -- COMMAND [ARG...]
//
// ANSWERS is a comma-separated list of outcomes, "0" or an error's name
// (EAGAIN, EINVAL, EPERM, EINTR, ENOTTY); --freeze answers BINDER_FREEZE, --info
// BINDER_GET_FROZEN_INFO. LOG, a host file, gets one line per answered or
// passed call: "BINDER_FREEZE = EAGAIN". x86_64 only.
#include <linux/android/binder.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace {

const std::map<std::string, int> kErrors = {{"0", 0}, {"EAGAIN", EAGAIN}, {"EINVAL", EINVAL}, {"EPERM", EPERM},
                                            {"EINTR", EINTR}, {"ENOTTY", ENOTTY}};

std::string nameOf(int err) {
  for (const auto& [name, value] : kErrors)
    if (value == err) return name;
  return std::to_string(err);
}

bool parse(const char* list, std::deque<int>* answers) {
  std::string text = list;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = std::min(text.find(',', start), text.size());
    const auto found = kErrors.find(text.substr(start, end - start));
    if (found == kErrors.end()) return false;
    answers->push_back(found->second);
    start = end + 1;
  }
  return true;
}

struct Pending {
  bool inSyscall = false;
  bool answered = false;  // the call at hand was skipped and gets `answer`
  int answer = 0;
  const char* call = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
#if defined(__x86_64__)
  if (argc < 4) return 64;
  FILE* log = std::fopen(argv[1], "w");
  if (log == nullptr) return 66;
  std::deque<int> freezes, infos;
  int i = 2;
  for (; i < argc && std::strcmp(argv[i], "--") != 0; i += 2) {
    if (i + 1 >= argc) return 64;
    std::deque<int>* list = std::strcmp(argv[i], "--freeze") == 0 ? &freezes
                            : std::strcmp(argv[i], "--info") == 0 ? &infos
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
        if (regs.orig_rax == SYS_ioctl) {
          const auto cmd = static_cast<unsigned int>(regs.rsi);
          std::deque<int>* list = nullptr;
          if (cmd == BINDER_FREEZE) {
            p.call = "BINDER_FREEZE";
            list = &freezes;
          } else if (cmd == BINDER_GET_FROZEN_INFO) {
            p.call = "BINDER_GET_FROZEN_INFO";
            list = &infos;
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
        if (p.answered) {
          regs.rax = static_cast<unsigned long long>(-static_cast<long long>(p.answer));
          ::ptrace(PTRACE_SETREGS, pid, nullptr, &regs);
        }
        if (p.call != nullptr) {
          const long long rc = static_cast<long long>(regs.rax);
          std::fprintf(log, "%s = %s\n", p.call, rc >= 0 ? "0" : nameOf(static_cast<int>(-rc)).c_str());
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
