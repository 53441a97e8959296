// What one system call of each kind a run makes costs on this machine: the
// floor under a run whose work is tens of thousands of them (a write per
// printed line, an open per uid group, most of them failing).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/unique_fd.h"

namespace {

void BM_NullCall(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(::syscall(SYS_getppid));
}

void BM_WriteLine(benchmark::State& state) {
  slx::UniqueFd null(::open("/dev/null", O_WRONLY | O_CLOEXEC));
  if (!null.valid()) {
    std::perror("open /dev/null");
    std::abort();
  }
  static const char kLine[] = "Now processing:/sys/fs/cgroup/uid_10020/pid_100\n";
  for (auto _ : state) benchmark::DoNotOptimize(::write(null.get(), kLine, sizeof kLine - 1));
}

void BM_FailingOpen(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(::open("/nonexistent/uid_10020", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

BENCHMARK(BM_NullCall);
BENCHMARK(BM_WriteLine);
BENCHMARK(BM_FailingOpen);

}  // namespace

BENCHMARK_MAIN();
