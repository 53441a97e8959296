#!/usr/bin/env bash
# End-to-end cost of one run on a large device, against the floor of merely
# reading the same input files with cat.
#
#   bench-e2e.sh BINARY [RUNS]
#
# Generates a device of 200,000 package-list lines, 20,000 blacklist names
# (10,000 of them installed), a 20,000-entry whitelist and 2,000 process
# groups, runs `slxhelper --freeze --unfreeze --speedon --speedoff` on a fresh
# copy of it RUNS times (default 7) in the sandbox, and prints the median wall
# time and peak resident memory, beside the same for `cat` of the input files.
# Then compares the peak memory with a 1 MB and a 100 MB package list.
#
# Both are timed inside the sandbox, around the measured program alone, so
# the sandbox's own start-up counts for neither. Standard output goes to
# /dev/null for both.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
binary=$(realpath "$1")
runs=${2:-7}

work=$(mktemp -d)
# The devices live in memory, as a device's cgroup file system does: on this
# machine's disk file system each truncating open of a control file waits for
# the journal, which a real cgroup.freeze never does. Both the tool and cat
# read their input from memory either way.
mount -t tmpfs -o size=2g slx-bench "$work"
trap 'umount "$work"; rmdir "$work"' EXIT

# Runs the measured program in the sandbox; prints "wall_us rss_kb user_s
# sys_s" on stderr.
cat >"$work/runner" <<'EOF'
#!/bin/bash
shift 2  # the emulator calling convention: -0 slxhelper
mkdir -p /tmp
start=$EPOCHREALTIME
/usr/bin/time -f "usage %M %U %S" -o /tmp/usage "$@" >/dev/null || echo "measured program failed: $?" >&2
end=$EPOCHREALTIME
echo "measure $(( ${end/./} - ${start/./} )) $(sed -n 's/^usage //p' /tmp/usage)" >&2
EOF
chmod +x "$work/runner"

# make_device DIR PACKAGE_LINES
make_device() {
  local dir=$1 lines=$2
  mkdir -p "$dir/data/system/Slumbrix/config" "$dir/sdcard/Android/slxhelper" "$dir/sys/fs/cgroup"
  awk -v n="$lines" 'BEGIN {
    for (i = 0; i < n; i++)
      printf "com.bench.app%d %d 0 /data/user/0/com.bench.app%d default:targetSdkVersion=34 3003 0 1 1 com.android.vending\n", i, 10000 + i, i
  }' >"$dir/data/system/packages.list"
  # Blacklist: 10,000 installed apps (every 20th), 10,000 that are not.
  awk 'BEGIN {
    printf "{\"blacklist\":["
    for (i = 0; i < 10000; i++) printf "%s\"com.bench.app%d\",\"org.absent.app%d\"", (i ? "," : ""), i * 20, i
    printf "]}"
  }' >"$dir/sdcard/Android/slxhelper/blacklist.json"
  # Whitelist: the 10,000 installed blacklisted apps and 10,000 others.
  awk 'BEGIN {
    printf "{\"blackPendingSet\":[],\"freezeMode\":\"signal\",\"ongoingAppSet\":null,\"playAppSet\":[\"com.bench.music\"],\"whiteAppSet\":["
    for (i = 0; i < 10000; i++) printf "%s\"0#com.bench.app%d\",\"0#net.kept.app%d\"", (i ? "," : ""), i * 20, i
    printf "],\"whiteProcessSet\":[{\"name\":\"com.bench.app0:push\",\"delay\":30}]}"
  }' >"$dir/data/system/Slumbrix/config/FreezerConfig.json"
  printf '{"speedMode":false}' >"$dir/data/system/Slumbrix/config/AdvanceConfig.json"
  # 2,000 process groups: two for each of the first 1,000 installed blacklisted
  # apps; the other 9,000 have no running process.
  (cd "$dir/sys/fs/cgroup" && for i in $(seq 0 999); do
    uid=$((10000 + i * 20))
    mkdir -p "uid_$uid/pid_$((i * 2 + 100))" "uid_$uid/pid_$((i * 2 + 101))"
    echo 0 >"uid_$uid/pid_$((i * 2 + 100))/cgroup.freeze"
    echo 0 >"uid_$uid/pid_$((i * 2 + 101))/cgroup.freeze"
  done)
}

inputs=(/sdcard/Android/slxhelper/blacklist.json /data/system/Slumbrix/config/FreezerConfig.json
        /data/system/Slumbrix/config/AdvanceConfig.json /data/system/packages.list)

# measure DEVICE PROGRAM ARGS...: one run on a fresh copy; prints "wall_us rss_kb user_s sys_s".
measure() {
  local device=$1
  shift
  rm -rf "$work/run"
  cp -a "$device" "$work/run"
  SLX_RUNNER="$work/runner" "$root/scripts/sandbox.sh" "$work/run" "$@" 2>&1 >/dev/null |
    awk '/^measure / { print $2, $3, $4, $5 }'
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# series LABEL DEVICE PROGRAM ARGS...: RUNS runs; prints the medians.
series() {
  local label=$1
  shift
  : >"$work/series"
  for _ in $(seq "$runs"); do measure "$@" >>"$work/series"; done
  local wall rss user sys
  wall=$(cut -d' ' -f1 "$work/series" | median)
  rss=$(cut -d' ' -f2 "$work/series" | median)
  # CPU time in user space and in the kernel (system calls, page faults),
  # 10 ms resolution.
  user=$(cut -d' ' -f3 "$work/series" | median)
  sys=$(cut -d' ' -f4 "$work/series" | median)
  printf '%-34s median wall %8.2f ms   peak RSS %7d KiB   user %5.0f ms   system %5.0f ms   (%d runs)\n' \
    "$label" "$(echo "$wall / 1000" | bc -l)" "$rss" "$(echo "$user * 1000" | bc -l)" "$(echo "$sys * 1000" | bc -l)" "$runs"
  echo "$wall $rss" >"$work/result.$label"
}

echo "Generating the large device ..."
make_device "$work/large" 200000
ls -l "$work/large/data/system/packages.list" "$work/large/sdcard/Android/slxhelper/blacklist.json" \
  "$work/large/data/system/Slumbrix/config/FreezerConfig.json" | awk '{ printf "  %10d bytes  %s\n", $5, $NF }'

series slxhelper "$work/large" "$binary" --freeze --unfreeze --speedon --speedoff
series cat-floor "$work/large" /usr/bin/cat "${inputs[@]}"
read -r tool_wall _ <"$work/result.slxhelper"
read -r cat_wall _ <"$work/result.cat-floor"
printf 'slxhelper / cat wall time: %.2f (target: at most 3)\n' "$(echo "$tool_wall / $cat_wall" | bc -l)"

echo "System calls of one run on the large device (strace -c -f, the tool alone) ..."
cat >"$work/strace-runner" <<'EOF'
#!/bin/bash
shift 2
mkdir -p /tmp
strace -f -c -o /tmp/calls "$@" >/dev/null
cat /tmp/calls >&2
EOF
chmod +x "$work/strace-runner"
rm -rf "$work/run"
cp -a "$work/large" "$work/run"
SLX_RUNNER="$work/strace-runner" "$root/scripts/sandbox.sh" "$work/run" "$binary" \
  --freeze --unfreeze --speedon --speedoff 2>&1 >/dev/null | awk 'NR > 2 && $4 ~ /^[0-9]+$/ { print "  " $0 }'

echo "Peak memory against the package list's size ..."
make_device "$work/small-list" 10000      # about 1 MB
make_device "$work/huge-list" 1000000     # about 100 MB
ls -l "$work/small-list/data/system/packages.list" "$work/huge-list/data/system/packages.list" |
  awk '{ printf "  %10d bytes  %s\n", $5, $NF }'
series list-1MB "$work/small-list" "$binary" --freeze --unfreeze --speedon --speedoff
series list-100MB "$work/huge-list" "$binary" --freeze --unfreeze --speedon --speedoff
read -r _ small_rss <"$work/result.list-1MB"
read -r _ huge_rss <"$work/result.list-100MB"
echo "peak RSS difference, 100 MB list less 1 MB list: $((huge_rss - small_rss)) KiB (target: at most 1024)"
