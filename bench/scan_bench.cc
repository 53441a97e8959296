// The package-list lookup and both whitelist updates with the blacklist, the
// whitelist and the package list each 1,000 to 1,000,000 entries long. The
// time per entry must stay flat as the lists grow.
//
// Half the blacklist is installed and half the whitelist names blacklisted
// apps, so every branch of the lookup and of both updates is taken often.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "config/records.h"
#include "config/whitelist.h"
#include "freezing/package_scan.h"
#include "platform/output.h"
#include "platform/unique_fd.h"
#include "platform/view_set.h"

namespace {

[[noreturn]] void die(const char* what) {
  std::fprintf(stderr, "%s: %s\n", what, std::strerror(errno));
  std::abort();
}

std::string installedName(size_t i) { return "com.vendor.app" + std::to_string(i); }

// Blacklist entry k: an installed package for even k, one that isn't for odd k.
slx::TextList makeBlacklist(size_t n) {
  std::vector<std::string> names;
  names.reserve(n);
  for (size_t k = 0; k < n; ++k) names.push_back(k % 2 == 0 ? installedName(k) : "org.other.tool" + std::to_string(k));
  return names;
}

// Whitelist entry j: a blacklisted app's entry for even j, another app's for odd j.
slx::TextList makeWhitelist(size_t n) {
  std::vector<std::string> entries;
  entries.reserve(n);
  for (size_t j = 0; j < n; ++j) entries.push_back("0#" + (j % 2 == 0 ? installedName(j) : "net.white.app" + std::to_string(j)));
  return entries;
}

// A package list of n lines as the system writes it, in an anonymous file.
slx::UniqueFd makePackageList(size_t n) {
  slx::UniqueFd fd(::memfd_create("packages.list", MFD_CLOEXEC));
  if (!fd.valid()) die("memfd_create");
  std::string chunk;
  for (size_t i = 0; i < n; ++i) {
    const std::string name = installedName(i);
    chunk += name + " " + std::to_string(10000 + i) + " 0 /data/user/0/" + name +
             " default:targetSdkVersion=34 3003 0 1 1 com.android.vending\n";
    if (chunk.size() > (1 << 20) || i + 1 == n) {
      if (!slx::writeAll(fd.get(), chunk)) die("write");
      chunk.clear();
    }
  }
  return fd;
}

// The lookup as scanPackages runs it, short of printing and freezing: the
// blacklist made a set, the list read, split and looked up.
size_t scan(int fd, const slx::TextList& blacklist) {
  if (::lseek(fd, 0, SEEK_SET) != 0) die("lseek");
  slx::ViewSet names(blacklist ? blacklist->size() : 0);
  if (blacklist) names.insertEach(*blacklist);
  size_t found = 0;
  const bool read = slx::findPackages(fd, names, [&](const slx::PackageLine& package) {
    benchmark::DoNotOptimize(package.uid);
    ++found;
  });
  if (!read) die("read");
  return found;
}

// With SLX_BENCH_FRESH_MEMORY set, every iteration starts the way a run of
// the tool does: with no freed memory kept for reuse, so that what it
// allocates is faulted in afresh, at every size alike. Without it the
// allocator decides: it keeps what a 100,000-entry iteration freed, but hands
// a million entries' memory back to the system.
void startIteration(benchmark::State& state) {
  static const bool fresh = std::getenv("SLX_BENCH_FRESH_MEMORY") != nullptr;
  if (!fresh) return;
  state.PauseTiming();
  ::malloc_trim(0);
  state.ResumeTiming();
}

void perEntry(benchmark::State& state) {
  const auto n = static_cast<double>(state.range(0));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
  state.SetComplexityN(state.range(0));
  state.counters["ns_per_entry"] =
      benchmark::Counter(n * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_PackageScan(benchmark::State& state) {
  const auto n = static_cast<size_t>(state.range(0));
  const slx::TextList blacklist = makeBlacklist(n);
  const slx::UniqueFd list = makePackageList(n);
  for (auto _ : state) {
    startIteration(state);
    const size_t found = scan(list.get(), blacklist);
    if (found != (n + 1) / 2) die("wrong number of packages found");
  }
  perEntry(state);
}

void BM_BuildChatApps(benchmark::State& state) {
  const slx::TextList blacklist = makeBlacklist(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    startIteration(state);
    std::vector<std::string> slxChatApps = slx::buildChatApps(blacklist);
    benchmark::DoNotOptimize(slxChatApps);
  }
  perEntry(state);
}

void BM_RemoveFromWhitelist(benchmark::State& state) {
  const auto n = static_cast<size_t>(state.range(0));
  const std::vector<std::string> slxChatApps = slx::buildChatApps(makeBlacklist(n));
  const slx::TextList whitelist = makeWhitelist(n);
  for (auto _ : state) {
    startIteration(state);
    slx::TextList kept = slx::removeFromWhitelist(whitelist, slxChatApps);
    if (kept->size() != n / 2) die("wrong number of entries kept");
    benchmark::DoNotOptimize(kept);
  }
  perEntry(state);
}

void BM_AddToWhitelist(benchmark::State& state) {
  const auto n = static_cast<size_t>(state.range(0));
  const std::vector<std::string> slxChatApps = slx::buildChatApps(makeBlacklist(n));
  const slx::TextList whitelist = makeWhitelist(n);
  for (auto _ : state) {
    startIteration(state);
    slx::TextList grown = slx::addToWhitelist(whitelist, slxChatApps);
    if (grown->size() != n + n / 2) die("wrong number of entries after the addition");
    benchmark::DoNotOptimize(grown);
  }
  perEntry(state);
}

// 1,000 to 1,000,000 entries in steps of ten.
void sizes(benchmark::internal::Benchmark* b) {
  b->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
}

BENCHMARK(BM_PackageScan)->Apply(sizes);
BENCHMARK(BM_BuildChatApps)->Apply(sizes);
BENCHMARK(BM_RemoveFromWhitelist)->Apply(sizes);
BENCHMARK(BM_AddToWhitelist)->Apply(sizes);

}  // namespace

BENCHMARK_MAIN();
