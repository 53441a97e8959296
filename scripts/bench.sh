#!/usr/bin/env bash
# Builds the static release binary of this tree in build-bench/ and measures
# what a whole run of it costs (scripts/bench-e2e.sh), side by side with
# BASELINE_BINARY when one is given. Installs what it needs; run as root.
# The figures also go to build-bench/bench-results.txt.
#
#   bench.sh [--runs N] [BASELINE_BINARY]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=()
if [ "${1:-}" = --runs ]; then
  runs=(--runs "$2")
  shift 2
fi
if [ $# -gt 1 ] || { [ $# -eq 1 ] && [ ! -x "$1" ]; }; then
  echo "usage: $0 [--runs N] [BASELINE_BINARY]" >&2
  exit 64
fi
baseline=("$@")
"$root/scripts/setup.sh" gcc time strace

build="$root/build-bench"
# BUILD_TESTING too, for a tree where the tests follow CTest's switch.
if ! out=$(cmake -S "$root" -B "$build" -DSLX_RELEASE=ON -DSLX_BUILD_TESTS=OFF -DBUILD_TESTING=OFF 2>&1 &&
           cmake --build "$build" --target slxhelper -j2 2>&1); then
  echo "$out" >&2
  exit 1
fi

# commit_of DIR: the commit checked out there, marked when files it tracks
# have changed since.
commit_of() {
  local commit
  commit=$(git -C "$1" rev-parse --short HEAD 2>/dev/null) || { echo "not in a git checkout"; return; }
  if [ -n "$(git -C "$1" status --porcelain --untracked-files=no 2>/dev/null)" ]; then
    commit+=" with uncommitted changes"
  fi
  echo "commit $commit"
}

results="$build/bench-results.txt"
{
  echo "== machine"
  echo "  $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'), $(awk '/MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo)"
  echo "  load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
  echo "  candidate: $build/slxhelper, $(commit_of "$root")"
  if [ ${#baseline[@]} -eq 1 ]; then
    echo "  baseline:  $(realpath "${baseline[0]}"), $(commit_of "$(dirname "$(realpath "${baseline[0]}")")")"
  fi
  echo
  "$root/scripts/bench-e2e.sh" "${runs[@]}" "$build/slxhelper" "${baseline[@]}"
  echo
  echo "  load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
} | tee "$results"
echo "(written to $results)"
