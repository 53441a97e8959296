#include "platform/bounded_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <chrono>
#include <string>
#include <vector>

#include "platform/unique_fd.h"

namespace slx {
namespace {

using std::chrono::milliseconds;

struct Ran {
  int status = -1;
  std::string output;
  milliseconds took{0};
};

// `script` run by /bin/sh within `limit`, its output caught in a memory file.
Ran runShell(const std::string& script, milliseconds limit = milliseconds(10'000)) {
  UniqueFd out(::memfd_create("output", MFD_CLOEXEC));
  EXPECT_TRUE(out.valid());
  const auto start = std::chrono::steady_clock::now();
  const Result<int> status = runBounded("/bin/sh", {"sh", "-c", script}, limit, out.get());
  Ran run;
  run.took = std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - start);
  EXPECT_TRUE(status) << status.what();
  run.status = status ? *status : -1;
  run.output.resize(static_cast<size_t>(::lseek(out.get(), 0, SEEK_END)));
  EXPECT_EQ(::pread(out.get(), run.output.data(), run.output.size(), 0), static_cast<ssize_t>(run.output.size()));
  return run;
}

// what | script | its status | its output
const struct {
  const char* what;
  const char* script;
  int status;
  const char* output;
} kEndings[] = {
    {"an exit status, both outputs merged", "echo out; echo err >&2; exit 3", 3, "out\nerr\n"},
    {"a signal, as a shell says it", "echo before; kill -9 $$", 128 + 9, "before\n"},
    // Only what is open now: the pipe three times over, and the listing's own.
    {"none of the caller's descriptors", "ls /proc/self/fd | tr '\\n' ' '", 0, "0 1 2 3 "},
};

TEST(BoundedRun, PassesOnTheOutputAndTheStatus) {
  // A descriptor of the caller's that a program would inherit without care.
  UniqueFd inherited(::open("/dev/null", O_RDONLY));
  ASSERT_TRUE(inherited.valid());
  for (const auto& ending : kEndings) {
    const Ran run = runShell(ending.script);
    EXPECT_EQ(run.status, ending.status) << ending.what;
    EXPECT_EQ(run.output, ending.output) << ending.what;
  }
}

TEST(BoundedRun, MoreOutputThanAPipeHoldsComesWhole) {
  const Ran run = runShell("head -c 1000000 /dev/zero");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, std::string(1'000'000, '\0'));
}

TEST(BoundedRun, StopsAProgramAtItsLimitAndSaysSo) {
  const Ran run = runShell("echo started; sleep 30", milliseconds(300));
  EXPECT_EQ(run.status, kStoppedStatus);
  EXPECT_EQ(run.output, "started\n");
  EXPECT_GE(run.took, milliseconds(300));
  EXPECT_LT(run.took, milliseconds(2'000));
}

TEST(BoundedRun, WaitsForNoneOfWhatTheProgramStarted) {
  // The program ends; what it left running holds its output open.
  const Ran run = runShell("sleep 30 & echo done", milliseconds(10'000));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, "done\n");
  EXPECT_LT(run.took, milliseconds(2'000));
}

TEST(BoundedRun, GoesOnWhenNobodyReadsTheOutput) {
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  UniqueFd reader(ends[0]);
  UniqueFd writer(ends[1]);
  reader.reset();
  // As main() has it: a write to a pipe without a reader fails, and ends nothing.
  (void)std::signal(SIGPIPE, SIG_IGN);
  const Result<int> status =
      runBounded("/bin/sh", {"sh", "-c", "head -c 1000000 /dev/zero; exit 4"}, milliseconds(10'000), writer.get());
  ASSERT_TRUE(status) << status.what();
  EXPECT_EQ(*status, 4);
}

TEST(BoundedRun, AProgramThatIsntThereCarriesExecvesError) {
  const Result<int> status = runBounded("/nonexistent/program", {"program"}, milliseconds(1'000), STDOUT_FILENO);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().kind.errnum(), ENOENT);
  EXPECT_EQ(status.error().what, "execve /nonexistent/program: no such file or directory");
}

}  // namespace
}  // namespace slx
