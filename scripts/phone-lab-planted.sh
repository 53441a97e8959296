#!/usr/bin/env bash
# Shows that the phone lab's binder rows catch a freeze without binder: builds
# the release of REV, a commit whose freeze only writes the cgroups (3e761a0,
# the last one before the binder step, say), and runs the lab's first binder
# row with it (the first scenario_binder_frozen row of
# tests/phone-lab/scenarios, binder-frozen-flat), which must fail on every
# kernel: a caller of the frozen app waits instead of being refused at once.
# Passes when it did.
#
#   phone-lab-planted.sh REV
#
#   SLX_LAB_OUT  as for phone-lab.sh (default: out/phone-lab-planted)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=tests/phone-lab/lib.sh
. "$root/tests/phone-lab/lib.sh"
[ $# = 1 ] || { echo "usage: $0 REV" >&2; exit 64; }
row=$(lab_rows <"$root/tests/phone-lab/scenarios" | awk -F'|' '$2 == "boot" && $4 ~ /^binder_frozen( |$)/ { print $1; exit }')
[ -n "$row" ] || die "tests/phone-lab/scenarios has no binder_frozen row"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
git -C "$root" archive "$1" | tar -x -C "$work"
SLX_RELEASE_BUILD="$work/build" "$work/scripts/release.sh" "$work/out" >&2
status=0
SLX_LAB_OUT=${SLX_LAB_OUT:-$root/out/phone-lab-planted} \
  "$root/scripts/phone-lab.sh" --only "$row" "$work/out/slxhelper" >"$work/lab.log" 2>&1 || status=$?
cat "$work/lab.log"
summary=$(tail -n 1 "$work/lab.log")
if [ "$status" = 1 ] && [[ "$summary" =~ ^phone-lab:\ 0\ passed,\ [1-9][0-9]*\ failed$ ]]; then
  echo "phone-lab-planted: the release of $1 fails $row on every kernel, as it must"
else
  echo "phone-lab-planted: the release of $1 didn't fail $row on every kernel (status $status, \"$summary\")" >&2
  exit 1
fi
