#!/usr/bin/env bash
# What a whole run costs, for one binary or two side by side.
#
#   bench-e2e.sh [--runs N] CANDIDATE [BASELINE]
#
# On a typical device (400 packages, 30 of them blacklisted, a 150-entry
# whitelist, 20 uid groups of 3 process groups; all four options) and on a
# large one (50,000 packages, 5,000 blacklisted, a 5,000-entry whitelist, 200
# uid groups of 3; --freeze --unfreeze), it prints for each binary the median
# wall time of N runs (default 101) beside that of `cat` of the run's input
# files, and the system calls of one run; then the peak memory of a run with
# a 1 MB and with a 100 MB package list.
#
# Timings on this shared virtual machine wander by up to half between runs,
# so every figure is a median, and the binaries and cat take turns (candidate,
# baseline, cat, then baseline, candidate, cat, ...): whatever slows the
# machine for a while slows all of them alike, and the ratios stay comparable
# where the times don't. Give the same binary twice to see how far apart two
# measurements of one binary come out.
#
# Needs root: the devices are mounted as a tmpfs, and each measured program
# runs at real-time priority.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=101
if [ "${1:-}" = --runs ]; then
  runs=$2
  shift 2
fi
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 [--runs N] CANDIDATE [BASELINE]" >&2
  exit 64
fi
names=(candidate)
binaries=("$(realpath "$1")")
if [ $# -eq 2 ]; then
  names+=(baseline)
  binaries+=("$(realpath "$2")")
fi
# A few runs are enough for a peak resident set: it hardly varies.
memory_runs=5

work=$(mktemp -d)
# The devices live in memory, as a device's cgroup file system does: on this
# machine's disk file system each truncating open of a control file waits for
# the journal, which a real cgroup.freeze never does.
mount -t tmpfs -o size=2g slx-bench "$work"
trap 'umount "$work"; rmdir "$work"' EXIT

# The sandbox's emulator hook runs these inside the sandbox around the
# measured program alone, so neither the sandbox's start-up nor the runner's
# own counts. Each prints one "measure STATUS ..." line on standard error.
#
# The timer is a small C program rather than a shell: forking a shell costs
# milliseconds on this virtual machine (its page tables are copied), as much
# as the typical run itself, while posix_spawn shares the parent's memory
# until the exec. It runs the program at the lowest real-time priority, so
# that other work on the machine can't take the processor from it halfway
# (the run's own waits still count). It keeps argument zero "slxhelper", as
# the emulator calling convention asks (-0 slxhelper BINARY ARGS...), and
# prints the exit status, the wall time in microseconds and the child's user
# and system CPU time in seconds.
cat >"$work/timer.c" <<'EOF'
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

extern char **environ;

static long micros(struct timespec t) { return t.tv_sec * 1000000L + t.tv_nsec / 1000; }

int main(int argc, char **argv) {
  if (argc < 4 || strcmp(argv[1], "-0") != 0) {
    fprintf(stderr, "usage: %s -0 ARGV0 PROGRAM [ARG...]\n", argv[0]);
    return 64;
  }
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0 ||
      posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0) != 0) {
    fprintf(stderr, "posix_spawn_file_actions: out of memory\n");
    return 70;
  }
  struct sched_param priority = {.sched_priority = 1};
  if (sched_setscheduler(0, SCHED_FIFO, &priority) != 0) {
    perror("sched_setscheduler");
    return 70;
  }
  char *program = argv[3];
  argv[3] = argv[2];
  struct timespec start, end;
  pid_t child;
  clock_gettime(CLOCK_MONOTONIC, &start);
  int error = posix_spawn(&child, program, &actions, NULL, argv + 3, environ);
  if (error != 0) {
    fprintf(stderr, "posix_spawn %s: %s\n", program, strerror(error));
    return 70;
  }
  int status;
  struct rusage usage;
  if (wait4(child, &status, 0, &usage) != child) {
    perror("wait4");
    return 70;
  }
  clock_gettime(CLOCK_MONOTONIC, &end);
  fprintf(stderr, "measure %d %ld %ld.%06ld %ld.%06ld\n",
          WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), micros(end) - micros(start),
          (long)usage.ru_utime.tv_sec, (long)usage.ru_utime.tv_usec,
          (long)usage.ru_stime.tv_sec, (long)usage.ru_stime.tv_usec);
  return 0;
}
EOF
cc -O2 -Wall -Wextra -Werror -o "$work/time-runner" "$work/timer.c"
cat >"$work/memory-runner" <<'EOF'
#!/bin/bash
shift 2
mkdir -p /tmp
/usr/bin/time -f "%M" -o /tmp/usage "$@" >/dev/null
echo "measure $? $(tail -n 1 /tmp/usage)" >&2
EOF
cat >"$work/strace-runner" <<'EOF'
#!/bin/bash
shift 2
mkdir -p /tmp
strace -f -c -o /tmp/calls "$@" >/dev/null
echo "measure $?" >&2
sed 's/^/calls /' /tmp/calls >&2
EOF
chmod +x "$work/memory-runner" "$work/strace-runner"

# make_device DIR PACKAGES BLACKLISTED WHITELISTED UID_GROUPS
#
# The blacklisted apps are spread evenly over the package list; three more
# blacklist names aren't installed. Half the blacklisted apps are in the
# whitelist, the rest of it is other installed apps. The first UID_GROUPS
# blacklisted apps are running, with three process groups each; the others
# have no uid group, as an app that isn't running.
make_device() {
  local dir=$1 packages=$2 blacklisted=$3 whitelisted=$4 groups=$5
  local stride=$((packages / blacklisted))
  mkdir -p "$dir/data/system/Slumbrix/config" "$dir/sdcard/Android/slxhelper" "$dir/sys/fs/cgroup"
  awk -v n="$packages" 'BEGIN {
    for (i = 0; i < n; i++)
      printf "com.bench.app%d %d 0 /data/user/0/com.bench.app%d default:targetSdkVersion=34 3003 0 1 1 com.android.vending\n", i, 10000 + i, i
  }' >"$dir/data/system/packages.list"
  awk -v b="$blacklisted" -v s="$stride" 'BEGIN {
    printf "{\n  \"blacklist\": [\n"
    for (i = 0; i < b; i++) printf "    \"com.bench.app%d\",\n", i * s
    printf "    \"org.absent.app1\",\n    \"org.absent.app2\",\n    \"org.absent.app3\"\n  ]\n}\n"
  }' >"$dir/sdcard/Android/slxhelper/blacklist.json"
  awk -v b="$blacklisted" -v s="$stride" -v w="$whitelisted" 'BEGIN {
    printf "{\"blackPendingSet\":[],\"freezeMode\":\"signal\",\"ongoingAppSet\":null,\"playAppSet\":[\"com.bench.music\"],\"whiteAppSet\":["
    listed = 0
    for (i = 0; i < b && listed < w / 2; i += 2) {
      printf "%s\"0#com.bench.app%d\"", (listed ? "," : ""), i * s
      listed++
    }
    for (j = 1; listed < w; j++) {
      if (j % s == 0 && j / s < b) continue  # blacklisted
      printf ",\"0#com.bench.app%d\"", j
      listed++
    }
    printf "],\"whiteProcessSet\":[{\"name\":\"com.bench.app0:push\",\"delay\":30}],\"schemaVersion\":3}"
  }' >"$dir/data/system/Slumbrix/config/FreezerConfig.json"
  printf '{"speedMode":false,"batteryGuard":true}' >"$dir/data/system/Slumbrix/config/AdvanceConfig.json"
  local i uid pid group
  for ((i = 0; i < groups; i++)); do
    uid=$((10000 + i * stride))
    for group in "uid_$uid" "uid_$uid/pid_$((2000 + i * 3))" "uid_$uid/pid_$((2001 + i * 3))" "uid_$uid/pid_$((2002 + i * 3))"; do
      mkdir "$dir/sys/fs/cgroup/$group"
      echo 0 >"$dir/sys/fs/cgroup/$group/cgroup.freeze"
      pid=${group##*pid_}
      [ "$pid" = "$group" ] && pid=""
      echo "$pid" >"$dir/sys/fs/cgroup/$group/cgroup.procs"
    done
  done
}

# grow_list DIR BYTES: more packages, none blacklisted, until the package list
# holds about BYTES.
grow_list() {
  awk -v limit="$2" 'BEGIN {
    for (i = 0; size < limit; i++) {
      line = sprintf("org.filler.app%d %d 0 /data/user/0/org.filler.app%d default:targetSdkVersion=34 3003 0 1 1 com.android.vending", i, 100000 + i, i)
      print line
      size += length(line) + 1
    }
  }' >>"$1/data/system/packages.list"
}

inputs=(/sdcard/Android/slxhelper/blacklist.json /data/system/Slumbrix/config/FreezerConfig.json
        /data/system/Slumbrix/config/AdvanceConfig.json /data/system/packages.list)

# measure RUNNER DEVICE PROGRAM ARGS...: one run on a fresh copy of DEVICE;
# prints what the runner measured, and the system calls for strace.
measure() {
  local runner=$1 device=$2
  shift 2
  rm -rf "$work/run"
  cp -a "$device" "$work/run"
  local out
  out=$(SLX_RUNNER="$work/$runner" "$root/scripts/sandbox.sh" "$work/run" "$@" 2>&1 >/dev/null)
  local status
  status=$(awk '/^measure / { print $2 }' <<<"$out")
  if [ "$status" != 0 ]; then
    echo "$* failed (status ${status:-unknown}):" >&2
    echo "$out" >&2
    exit 1
  fi
  awk '/^measure / { $1 = $2 = ""; print substr($0, 3) } /^calls / { $1 = ""; print substr($0, 2) }' <<<"$out"
}

# quartiles: the lower quartile, the median and the upper quartile of the
# numbers on standard input, one a line.
quartiles() {
  sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 3) / 4)], v[int((NR + 1) / 2)], v[int((3 * NR + 1) / 4)] }'
}

# describe DIR: the sizes of a device's lists.
describe() {
  local dir=$1
  printf '  package list %s lines (%s bytes), blacklist %s names, whitelist %s entries, %s uid groups with %s process groups\n' \
    "$(wc -l <"$dir/data/system/packages.list")" "$(stat -c %s "$dir/data/system/packages.list")" \
    "$(grep -o '"[^"]*"' "$dir/sdcard/Android/slxhelper/blacklist.json" | tail -n +2 | wc -l)" \
    "$(grep -o '"0#' "$dir/data/system/Slumbrix/config/FreezerConfig.json" | wc -l)" \
    "$(find "$dir/sys/fs/cgroup" -mindepth 1 -maxdepth 1 -type d | wc -l)" \
    "$(find "$dir/sys/fs/cgroup" -mindepth 2 -maxdepth 2 -type d | wc -l)"
}

# compare LABEL DEVICE ARGS...: RUNS rounds of every binary with ARGS, then
# cat of the inputs; prints the medians and the ratios.
compare() {
  local label=$1 device=$2
  shift 2
  local r i order sink
  # Round 0 counts for nothing: the first run of each program finds it not
  # yet in the page cache. The binaries swap places every round (A B cat,
  # B A cat, ...), so that neither always runs first.
  for ((r = 0; r <= runs; r++)); do
    order=("${!binaries[@]}")
    if [ $((r % 2)) -eq 0 ] && [ ${#order[@]} -eq 2 ]; then order=(1 0); fi
    for i in "${order[@]}"; do
      sink="$work/$label.${names[$i]}"
      [ "$r" -eq 0 ] && sink=/dev/null
      measure time-runner "$device" "${binaries[$i]}" "$@" >>"$sink"
    done
    sink="$work/$label.cat"
    [ "$r" -eq 0 ] && sink=/dev/null
    measure time-runner "$device" /usr/bin/cat "${inputs[@]}" >>"$sink"
  done
  printf '  %-10s %11s %21s %11s %11s\n' "" "median wall" "quartiles" "CPU time" "in kernel"
  local name low mid high cpu kernel
  for name in "${names[@]}" cat; do
    read -r low mid high < <(cut -d' ' -f1 "$work/$label.$name" | quartiles)
    # CPU time is user and system together; the kernel splits it between
    # them by scheduler ticks (4 ms), so the split means something for the
    # large device only.
    cpu=$(awk '{ print $2 + $3 }' "$work/$label.$name" | quartiles | cut -d' ' -f2)
    kernel=$(cut -d' ' -f3 "$work/$label.$name" | quartiles | cut -d' ' -f2)
    awk -v name="$name" -v low="$low" -v mid="$mid" -v high="$high" -v cpu="$cpu" -v kernel="$kernel" 'BEGIN {
      printf "  %-10s %8.2f ms %9.2f – %6.2f ms %8.1f ms %8.1f ms\n", name, mid / 1000, low / 1000, high / 1000, cpu * 1000, kernel * 1000
    }'
    echo "$mid" >"$work/$label.$name.median"
  done
  for name in "${names[@]}"; do
    awk -v name="$name" -v a="$(<"$work/$label.$name.median")" -v b="$(<"$work/$label.cat.median")" \
      'BEGIN { printf "  %s / cat: %.2f\n", name, a / b }'
  done
  if [ ${#names[@]} -eq 2 ]; then
    # The ratio of the medians; and, as a check on it, the ratio within each
    # round, whose quartiles show how far a single comparison wanders.
    read -r low mid high < <(paste -d' ' "$work/$label.candidate" "$work/$label.baseline" | awk '{ print $1 / $4 }' | quartiles)
    awk -v a="$(<"$work/$label.candidate.median")" -v b="$(<"$work/$label.baseline.median")" \
      -v low="$low" -v mid="$mid" -v high="$high" \
      'BEGIN { printf "  candidate / baseline: %.3f   (within a round: median %.3f, quartiles %.3f – %.3f)\n", a / b, mid, low, high }'
  fi
}

# count_calls LABEL DEVICE ARGS...: one run of each binary under strace -c -f;
# prints a table of calls (and failed calls) per system call.
count_calls() {
  local label=$1 device=$2
  shift 2
  local i
  for i in "${!binaries[@]}"; do
    # strace -c: % time, seconds, usecs/call, calls, [errors,] syscall
    measure strace-runner "$device" "${binaries[$i]}" "$@" |
      awk '$4 ~ /^[0-9]+$/ { print $NF, $4, (NF == 6 ? $5 : 0) }' >"$work/$label.calls.$i"
  done
  printf '  %-18s' "system call"
  for i in "${!binaries[@]}"; do printf '%24s' "${names[$i]} (failed)"; done
  echo
  # Rows in the candidate's order (most calls first), the total last.
  awk -v n="${#binaries[@]}" '
    FNR == 1 { f++ }
    { calls[f, $1] = $2 " (" $3 ")" }
    f == 1 && $1 != "total" { order[++rows] = $1; count[$1] = $2 }
    END {
      for (r = 1; r <= rows; r++)
        for (s = r + 1; s <= rows; s++)
          if (count[order[s]] > count[order[r]]) { t = order[r]; order[r] = order[s]; order[s] = t }
      order[++rows] = "total"
      for (r = 1; r <= rows; r++) {
        printf "  %-18s", order[r]
        for (f = 1; f <= n; f++) printf "%24s", ((f, order[r]) in calls ? calls[f, order[r]] : "-")
        printf "\n"
      }
    }' "$work/$label".calls.*
}

echo "binaries:"
for i in "${!binaries[@]}"; do
  printf '  %-10s %s (%s bytes)\n' "${names[$i]}" "${binaries[$i]}" "$(stat -c %s "${binaries[$i]}")"
done
echo "medians of $runs runs each, taking turns; quartiles show the spread; wall time of the program alone, inside the sandbox"

echo
echo "== typical device: --freeze --unfreeze --speedon --speedoff"
make_device "$work/typical" 400 30 150 20
describe "$work/typical"
compare typical "$work/typical" --freeze --unfreeze --speedon --speedoff

echo
echo "== large device: --freeze --unfreeze"
make_device "$work/large" 50000 5000 5000 200
describe "$work/large"
compare large "$work/large" --freeze --unfreeze

echo
echo "== system calls of one run (strace -c -f, the tool alone)"
echo "typical device:"
count_calls typical "$work/typical" --freeze --unfreeze --speedon --speedoff
echo "large device:"
count_calls large "$work/large" --freeze --unfreeze

echo
echo "== peak memory against the package list's size (GNU time %M, median of $memory_runs runs; the typical device with a longer list)"
make_device "$work/list-1MB" 400 30 150 20
grow_list "$work/list-1MB" 1000000
make_device "$work/list-100MB" 400 30 150 20
grow_list "$work/list-100MB" 100000000
for list in list-1MB list-100MB; do
  printf '  %-10s package list of %s bytes\n' "$list" "$(stat -c %s "$work/$list/data/system/packages.list")"
done
for ((r = 0; r < memory_runs; r++)); do
  for i in "${!binaries[@]}"; do
    for list in list-1MB list-100MB; do
      measure memory-runner "$work/$list" "${binaries[$i]}" --freeze --unfreeze --speedon --speedoff >>"$work/$list.${names[$i]}"
    done
  done
done
for name in "${names[@]}"; do
  small=$(quartiles <"$work/list-1MB.$name" | cut -d' ' -f2)
  huge=$(quartiles <"$work/list-100MB.$name" | cut -d' ' -f2)
  printf '  %-10s 1 MB list %6d KiB   100 MB list %6d KiB   difference %5d KiB (flat: at most 1024)\n' \
    "$name" "$small" "$huge" "$((huge - small))"
done
