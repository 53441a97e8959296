#!/usr/bin/env bash
# Builds slxhelper and runs it once on the bundled sample device, in the
# sandbox, with the options given (default: --freeze --speedon). The sample
# tree is copied first, so the repository stays as it is. It shows the
# blacklist the run uses, then the run, then what the run changed: the
# settings before and after as a diff, and each cgroup.freeze file.
#
#   sample-run.sh [--split] [OPTION...]
#
#   --split   the same device in the split cgroup layout of Android 16: its
#             uid groups moved under /sys/fs/cgroup/apps/
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
split=""
if [ "${1:-}" = --split ]; then split=1; shift; fi
[ $# -gt 0 ] || set -- --freeze --speedon

step() { echo "-- $*"; }

step "installing what is missing (scripts/setup.sh; jq shows the settings one member a line)"
"$root/scripts/setup.sh" jq
step "configuring the build in build/"
cmake -S "$root" -B "$root/build" -DSLX_WERROR=ON >/dev/null
step "building slxhelper (about a minute the first time)"
cmake --build "$root/build" --target slxhelper -j"$(nproc)" >/dev/null

step "copying the sample device (sample/device) to a scratch folder"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
device=$work/device
before=$work/before
cp -a "$root/sample/device/." "$device/"
if [ -n "$split" ]; then
  mkdir "$device/sys/fs/cgroup/apps" "$device/sys/fs/cgroup/system"
  mv "$device"/sys/fs/cgroup/uid_* "$device/sys/fs/cgroup/apps/"
  step "moving its uid groups under /sys/fs/cgroup/apps/ (the split cgroup layout)"
fi
cp -a "$device/." "$before/"
echo

blacklist=sdcard/Android/slxhelper/blacklist.json
settings=(data/system/Slumbrix/config/FreezerConfig.json data/system/Slumbrix/config/AdvanceConfig.json)
echo "The blacklist, /$blacklist:"
sed 's/^/  /' "$device/$blacklist"
echo

echo "\$ slxhelper $*"
status=0
"$root/scripts/sandbox.sh" "$device" "$root/build/slxhelper" "$@" || status=$?
echo "(exit status $status)"
echo

# The tool writes the settings compactly on one line; both sides are shown
# one member and one list element a line, members sorted by name, so that
# the diff shows what changed rather than where.
echo "The settings, before and after the run (one member a line, sorted):"
for f in "${settings[@]}"; do
  if cmp -s "$before/$f" "$device/$f"; then
    echo "/$f: not rewritten"
  elif diff -u --label "/$f (before)" --label "/$f (after)" <(jq -S . "$before/$f") <(jq -S . "$device/$f"); then
    echo "/$f: rewritten, with the same settings"
  fi
done
echo

echo "cgroup.freeze files, before -> after:"
(cd "$device" && find sys -name cgroup.freeze | sort) | while read -r f; do
  printf '  /%s: %s -> %s\n' "$f" "$(cat "$before/$f")" "$(cat "$device/$f")"
done
exit "$status"
