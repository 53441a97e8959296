#!/usr/bin/env bash
# What a whole run of slxhelper costs, on a typical and on a large generated
# device, each in the flat and in the split cgroup layout: instructions per
# run (callgrind, the figure that holds still on a shared machine), wall time
# against `cat` of the run's inputs (hyperfine), system calls (strace -c) and
# peak memory (GNU time). Root only: the devices live on a tmpfs, as a
# phone's cgroup files do.
#
#   bench.sh [--runs N] [BINARY...]
#
# --runs 0 leaves out the wall times, which take the longest and are the
# least steady of the figures.
#
# The first binary is the candidate, any others baselines to compare it
# with; without any it builds this tree's host release in build-bench/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=30
if [ "${1:-}" = --runs ]; then runs=$2; shift 2; fi
"$root/scripts/setup.sh" hyperfine valgrind strace time
if [ $# -eq 0 ]; then
  cmake -S "$root" -B "$root/build-bench" -DSLX_RELEASE=ON -DBUILD_TESTING=OFF -DSLX_WERROR=ON >/dev/null
  cmake --build "$root/build-bench" --target slxhelper -j2 >/dev/null
  set -- "$root/build-bench/slxhelper"
fi
binaries=()
for b in "$@"; do binaries+=("$(realpath "$b")"); done

work=$(mktemp -d)
mount -t tmpfs -o size=1g slx-bench "$work"
trap 'umount "$work"; rmdir "$work"' EXIT

# A fresh copy of a device for each run: a run changes its files.
printf '#!/bin/sh\nrm -rf %s/run && cp -a %s/"$1" %s/run\n' "$work" "$work" "$work" >"$work/fresh"
chmod +x "$work/fresh"
in_sandbox() { "$root/scripts/sandbox.sh" "$@"; }

# make_device DIR PACKAGES BLACKLISTED WHITELISTED UID_GROUPS [LAYOUT [CLONES]]:
# the blacklisted apps spread evenly over the package list, three more names
# not installed; half of them in the whitelist, the rest of it other apps;
# the first UID_GROUPS blacklisted apps running with three process groups
# each. With LAYOUT "split" the uid groups lie under sys/fs/cgroup/apps/,
# beside an empty system/, as Android 16 keeps them. The first CLONES of the
# running apps also run a copy in user 10 (a work profile) and one in user
# 999 (an app clone), with three process groups each.
make_device() {
  local dir=$1 packages=$2 blacklisted=$3 whitelisted=$4 groups=$5 layout=${6:-flat} clones=${7:-0}
  local stride=$((packages / blacklisted)) i uid group cgroups=$dir/sys/fs/cgroup
  mkdir -p "$dir/data/system/Slumbrix/config" "$dir/sdcard/Android/slxhelper" "$cgroups"
  if [ "$layout" = split ]; then
    cgroups=$cgroups/apps
    mkdir "$cgroups" "$dir/sys/fs/cgroup/system"
  fi
  awk -v n="$packages" 'BEGIN { for (i = 0; i < n; i++)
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
    for (i = 0; i < b && listed < w / 2; i += 2) { printf "%s\"0#com.bench.app%d\"", (listed ? "," : ""), i * s; listed++ }
    for (j = 1; listed < w; j++) {
      if (j % s == 0 && j / s < b) continue  # blacklisted
      printf ",\"0#com.bench.app%d\"", j; listed++
    }
    printf "],\"whiteProcessSet\":[{\"name\":\"com.bench.app0:push\",\"delay\":30}],\"schemaVersion\":3}"
  }' >"$dir/data/system/Slumbrix/config/FreezerConfig.json"
  printf '{"speedMode":false,"batteryGuard":true}' >"$dir/data/system/Slumbrix/config/AdvanceConfig.json"
  local copies
  for ((i = 0; i < groups; i++)); do
    copies=$((10000 + i * stride))
    [ "$i" -ge "$clones" ] || copies="$copies $((1000000 + 10000 + i * stride)) $((99900000 + 10000 + i * stride))"
    for uid in $copies; do
      for group in "uid_$uid" "uid_$uid/pid_$((2000 + i * 3))" "uid_$uid/pid_$((2001 + i * 3))" "uid_$uid/pid_$((2002 + i * 3))"; do
        mkdir "$cgroups/$group"
        echo 0 >"$cgroups/$group/cgroup.freeze"
      done
    done
  done
}

inputs="/sdcard/Android/slxhelper/blacklist.json /data/system/Slumbrix/config/FreezerConfig.json /data/system/Slumbrix/config/AdvanceConfig.json /data/system/packages.list"

# The wrappers that measure a run inside the sandbox. valgrind keeps files of
# its own in TMPDIR; the sandbox's root has no /tmp, its /dev a writable shm.
callgrind=(--setenv TMPDIR /dev/shm --wrap valgrind --tool=callgrind --callgrind-out-file=/dev/null --vgdb=no ";")
memory=(--wrap /usr/bin/time -f "peak %M KiB" ";")
# strace writes its count on standard error, after the run's own lines.
strace=(--wrap strace -c -f ";")

# run_with TOOL NAME BINARY ARGS...: one run on a fresh copy of the device
# NAME under the wrappers named TOOL; prints what the tool and they printed.
run_with() {
  local -n wrappers=$1
  local name=$2
  shift 2
  "$work/fresh" "$name"
  in_sandbox "${wrappers[@]}" "$work/run" "$@" 2>&1
}

# bench NAME ARGS...: every figure for every binary on the device NAME.
bench() {
  local name=$1 b count again
  shift
  echo "== $name device ($(wc -l <"$work/$name/data/system/packages.list") packages): slxhelper $*"
  for b in "${binaries[@]}"; do
    count=$(run_with callgrind "$name" "$b" "$@" | sed -n 's/^==[0-9]*== Collected : //p')
    again=$(run_with callgrind "$name" "$b" "$@" | sed -n 's/^==[0-9]*== Collected : //p')
    [ -n "$count" ] && [ "$count" = "$again" ] || { echo "callgrind counts of $b differ: '$count' '$again'" >&2; exit 1; }
    echo "$b: $(stat -c %s "$b") bytes, $count instructions per run," \
      "$(run_with memory "$name" "$b" "$@" | sed -n 's/^peak //p') peak"
    # strace -c: % time, seconds, usecs/call, calls, [errors,] syscall. Every
    # kind is printed: a change to how files are looked for shows in the
    # count of one kind (failed opens, say), which instructions don't see.
    run_with strace "$name" "$b" "$@" >"$work/strace"
    awk 'NF >= 5 && $4 ~ /^[0-9]+$/ { print $4, $NF, (NF == 6 ? $5 : 0) }' "$work/strace" | sort -k1,1nr -k2,2 |
      awk '$2 == "total" { total = $1; next }
        { kinds = kinds sprintf(", %s %s%s", $2, $1, $3 ? " (" $3 " failed)" : "") }
        END { printf "  system calls per run: %s in all%s\n", total, kinds }'
  done
  [ "$runs" -gt 0 ] || { echo; return; }
  local commands=()
  for b in "${binaries[@]}"; do commands+=("$root/scripts/sandbox.sh $work/run $b $*"); done
  hyperfine -N --style basic --warmup 3 --runs "$runs" --prepare "$work/fresh $name" \
    "${commands[@]}" "$root/scripts/sandbox.sh $work/run /usr/bin/cat $inputs" 2>&1 | sed "s|$root/scripts/sandbox.sh $work/run ||"
  echo
}

make_device "$work/typical" 400 30 150 20
make_device "$work/typical-split" 400 30 150 20 split
make_device "$work/typical-clones" 400 30 150 20 split 5
make_device "$work/large" 50000 5000 5000 200
make_device "$work/large-split" 50000 5000 5000 200 split
bench typical --freeze --unfreeze --speedon --speedoff
bench typical-split --freeze --unfreeze --speedon --speedoff
bench typical-clones --freeze --unfreeze --speedon --speedoff
bench large --freeze --unfreeze
bench large-split --freeze --unfreeze
# A freeze alone leaves its groups frozen, and so looks at /proc/locks once.
bench typical --freeze
bench large --freeze
