#include "platform/bounded_run.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>

#include "platform/error_line.h"
#include "platform/interrupt.h"
#include "platform/unique_fd.h"

extern char** environ;

namespace slx {
namespace {

// Where the child tells why its execve failed; its end closes on a
// successful one.
constexpr int kFailureFd = 3;

// Every descriptor from `first` on closed, in the child: close_range where
// the kernel has it (5.9), else each one up to the limit of open files.
void closeFrom(int first) {
#ifdef SYS_close_range
  if (::syscall(SYS_close_range, static_cast<unsigned>(first), ~0U, 0U) == 0) return;
#endif
  rlimit limit {};
  rlim_t last = 1024;
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) last = limit.rlim_cur;
  // A limit beyond this is no phone's; the loop must stay short.
  if (last > 65536) last = 65536;
  for (int fd = first; fd < static_cast<int>(last); ++fd) (void)::close(fd);
}

// The child's part: its output into the pipe, nothing else of the parent's
// open, the signals as a new program finds them, then the program. Only
// calls that are safe after fork.
[[noreturn]] void startChild(const char* path, char* const* argv, const sigset_t& mask, int output, int failure) {
  int err = 0;
  if (::dup2(output, STDOUT_FILENO) < 0 || ::dup2(output, STDERR_FILENO) < 0 || ::dup2(failure, kFailureFd) < 0 ||
      ::fcntl(kFailureFd, F_SETFD, FD_CLOEXEC) != 0) {
    err = errno;
  } else {
    closeFrom(kFailureFd + 1);
    (void)::signal(SIGPIPE, SIG_DFL);
    (void)::sigprocmask(SIG_SETMASK, &mask, nullptr);
    ::execve(path, argv, environ);
    err = errno;
  }
  (void)!::write(kFailureFd, &err, sizeof err);
  ::_exit(127);
}

// The status a wait() result stands for, as a shell gives it.
int statusOf(int waitStatus) {
  if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
  if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
  return 1;
}

// What stays of the output's relay: the descriptor it goes to, until that
// refuses it.
struct Relay {
  int out;
  bool open = true;

  void pass(const char* bytes, size_t size) {
    while (open && size > 0) {
      const ssize_t n = retryOnInterrupt([&] { return ::write(out, bytes, size); });
      if (n <= 0) {
        open = false;
        return;
      }
      bytes += n;
      size -= static_cast<size_t>(n);
    }
  }
};

// Reads what the pipe holds now on to the relay: false once it ended (every
// writer gone) or failed.
bool drain(int pipe, Relay& relay) {
  char chunk[16 * 1024];
  for (;;) {
    const ssize_t n = retryOnInterrupt([&] { return ::read(pipe, chunk, sizeof chunk); });
    if (n > 0) {
      relay.pass(chunk, static_cast<size_t>(n));
      continue;
    }
    return n < 0 && errno == EAGAIN;
  }
}

}  // namespace

Result<int> runBounded(const std::string& path, const std::vector<std::string>& args,
                       std::chrono::milliseconds limit, int out) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  // The child's end is told by SIGCHLD, through a descriptor that poll()
  // watches beside the output: the signal is held back for it, and must not
  // be ignored (a shell may hand on SIGCHLD ignored, and children then
  // vanish unwaited).
  if (::signal(SIGCHLD, SIG_DFL) == SIG_ERR) return Error(errorLine("signal", "SIGCHLD", errno), errno);
  sigset_t childSignal;
  sigset_t before;
  ::sigemptyset(&childSignal);
  ::sigaddset(&childSignal, SIGCHLD);
  if (::sigprocmask(SIG_BLOCK, &childSignal, &before) != 0) return Error(errorLine("sigprocmask", "SIGCHLD", errno), errno);
  UniqueFd ended(::signalfd(-1, &childSignal, SFD_CLOEXEC | SFD_NONBLOCK));
  if (!ended.valid()) return Error(errorLine("signalfd", "SIGCHLD", errno), errno);

  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return Error(errorLine("pipe", path, errno), errno);
  UniqueFd output(ends[0]);
  UniqueFd outputEnd(ends[1]);
  if (::pipe2(ends, O_CLOEXEC) != 0) return Error(errorLine("pipe", path, errno), errno);
  UniqueFd failure(ends[0]);
  UniqueFd failureEnd(ends[1]);

  const pid_t child = ::fork();
  if (child < 0) return Error(errorLine("fork", path, errno), errno);
  if (child == 0) startChild(path.c_str(), argv.data(), before, outputEnd.get(), failureEnd.get());
  outputEnd.reset();
  failureEnd.reset();

  // The child's word on its execve: nothing when it started the program.
  int err = 0;
  const ssize_t told = retryOnInterrupt([&] { return ::read(failure.get(), &err, sizeof err); });
  if (told == static_cast<ssize_t>(sizeof err)) {
    // It ends at once; nothing else could be waited on.
    (void)retryOnInterrupt([&] { return ::waitpid(child, nullptr, 0); });
    return Error(errorLine("execve", path, err), err);
  }
  if (::fcntl(output.get(), F_SETFL, O_NONBLOCK) != 0) {
    const int failed = errno;
    (void)::kill(child, SIGKILL);
    return Error(errorLine("fcntl", path, failed), failed);
  }

  Relay relay{out};
  bool outputOpen = true;
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      // A child held in the kernel stays until the storage answers: it is
      // nobody's to wait for, and ends on its own.
      (void)::kill(child, SIGKILL);
      return kStoppedStatus;
    }
    pollfd watched[2] = {{ended.get(), POLLIN, 0}, {outputOpen ? output.get() : -1, POLLIN, 0}};
    const int ready = ::poll(watched, 2, static_cast<int>(std::min<long long>(left.count(), 60'000)));
    if (ready < 0 && errno != EINTR) {
      const int failed = errno;
      (void)::kill(child, SIGKILL);
      return Error(errorLine("poll", path, failed), failed);
    }
    if (outputOpen && (watched[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) outputOpen = drain(output.get(), relay);
    if ((watched[0].revents & POLLIN) == 0) continue;
    signalfd_siginfo info {};
    while (::read(ended.get(), &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
    }
    int waitStatus = 0;
    const pid_t waited = retryOnInterrupt([&] { return ::waitpid(child, &waitStatus, WNOHANG); });
    if (waited == child) {
      // Its output is all in the pipe by now; whatever of it a program it
      // started keeps open is not waited for.
      if (outputOpen) (void)drain(output.get(), relay);
      return statusOf(waitStatus);
    }
    if (waited < 0) {
      const int failed = errno;
      return Error(errorLine("waitpid", path, failed), failed);
    }
  }
}

}  // namespace slx
