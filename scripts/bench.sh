#!/usr/bin/env bash
# Builds slxhelper and its benchmarks in Release (build-bench/) and runs them
# all: the JSON reader and writer against nlohmann::json, the package lookup
# and whitelist updates from 1,000 to 1,000,000 entries, the end-to-end run
# against the cat floor, and the system calls of one run on the sample
# device. The figures go to build-bench/bench-results.txt.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" libbenchmark-dev nlohmann-json3-dev time strace jq bc
build="$root/build-bench"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSLX_BUILD_TESTS=OFF -DSLX_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" --target slxhelper json_bench scan_bench syscall_bench -j"$(nproc)" >/dev/null
results="$build/bench-results.txt"

{
  echo "== machine"
  echo "nproc: $(nproc)"
  grep -m1 'model name' /proc/cpuinfo
  grep MemTotal /proc/meminfo
  echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"

  echo "== JSON reader and writer (median of 3; MB/s of the same input text, CPU time)"
  "$build/bench/json_bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
    --benchmark_out="$build/json_bench.json" --benchmark_out_format=json >/dev/null
  jq -r '.benchmarks[] | select(.aggregate_name == "median") |
         "\(.run_name)  \(.cpu_time | floor) ms  \(.bytes_per_second / 1e6 | floor) MB/s"' "$build/json_bench.json"
  jq -r '[.benchmarks[] | select(.aggregate_name == "median") | {key: .run_name, value: .bytes_per_second}] | from_entries |
         "reader / nlohmann parse: \(.BM_ReadOurs / .BM_ParseNlohmann * 100 | floor / 100) (target 3)",
         "writer / nlohmann dump:  \(.BM_WriteOurs / .BM_DumpNlohmann * 100 | floor / 100) (target 3)"' "$build/json_bench.json"

  # Three ways. As the allocator comes, it hands a million entries' memory
  # back to the system after every iteration and faults it in again on the
  # next (a page fault costs microseconds on this virtual machine), but keeps
  # and reuses what 100,000 entries freed: unlike against unlike. With fresh
  # memory every iteration faults in what it uses, as a run of the tool does,
  # at every size; with freed memory kept none does, which leaves the
  # computation and its cache misses alone.
  scan_series() {
    local label=$1 out=$2
    echo "== package lookup and whitelist updates, $label (ns per entry; 1,000,000 / 100,000 time ratio, target at most 12)"
    "$build/bench/scan_bench" --benchmark_filter='/[0-9]+$' --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
      --benchmark_out="$out" --benchmark_out_format=json >/dev/null
    jq -r '.benchmarks[] | select(.aggregate_name == "median") |
           "\(.run_name)  \(.real_time | . * 1000 | floor / 1000) ms  \(.ns_per_entry | . * 10 | floor / 10) ns/entry"' "$out"
    jq -r '[.benchmarks[] | select(.aggregate_name == "median") | {name: (.run_name | split("/")[0]), n: (.run_name | split("/")[1]), t: .real_time}] | group_by(.name)[] |
           "\(.[0].name): 1M/100k = \((map(select(.n == "1000000"))[0].t / map(select(.n == "100000"))[0].t) * 100 | floor / 100)"' "$out"
  }
  scan_series "allocator as it comes" "$build/scan_bench.json"
  SLX_BENCH_FRESH_MEMORY=1 scan_series "fresh memory every iteration, as a run" "$build/scan_bench_fresh.json"
  GLIBC_TUNABLES=glibc.malloc.trim_threshold=4294967295:glibc.malloc.mmap_threshold=4294967295 \
    scan_series "allocator keeping freed memory" "$build/scan_bench_kept.json"

  echo "== cost of one system call"
  "$build/bench/syscall_bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
    --benchmark_out="$build/syscall_bench.json" --benchmark_out_format=json >/dev/null
  jq -r '.benchmarks[] | select(.aggregate_name == "median") | "\(.run_name)  \(.real_time | . * 100 | floor / 100) ns"' \
    "$build/syscall_bench.json"

  echo "== end to end"
  "$root/scripts/bench-e2e.sh" "$build/slxhelper" 7

  echo "== system calls of one run on the sample device (strace -c -f, the tool alone)"
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  printf '#!/bin/bash\nshift 2\nmkdir -p /tmp\nstrace -f -c -o /tmp/s "$@" >/dev/null\ncat /tmp/s >&2\n' >"$work/runner"
  chmod +x "$work/runner"
  cp -a "$root/sample/device" "$work/device"
  SLX_RUNNER="$work/runner" "$root/scripts/sandbox.sh" "$work/device" "$build/slxhelper" \
    --freeze --unfreeze --speedon --speedoff 2>&1 >/dev/null
} | tee "$results"
echo "(written to $results)"
