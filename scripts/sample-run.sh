#!/usr/bin/env bash
# Builds slxhelper and runs it once on the bundled sample device, in the
# sandbox, with the options given (default: --freeze --speedon). The sample
# tree is copied first, so the repository stays as it is; the files the run
# changed are shown afterwards.
#
#   sample-run.sh [--split] [OPTION...]
#
#   --split   the same device in the split cgroup layout of Android 16: its
#             uid groups moved under /sys/fs/cgroup/apps/
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
split=""
if [ "${1:-}" = --split ]; then split=1; shift; fi
"$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build" -DSLX_WERROR=ON >/dev/null
cmake --build "$root/build" --target slxhelper -j"$(nproc)" >/dev/null

device=$(mktemp -d)
trap 'rm -rf "$device"' EXIT
cp -a "$root/sample/device/." "$device/"
if [ -n "$split" ]; then
  mkdir "$device/sys/fs/cgroup/apps" "$device/sys/fs/cgroup/system"
  mv "$device"/sys/fs/cgroup/uid_* "$device/sys/fs/cgroup/apps/"
  echo "(the sample device in the split cgroup layout: its uid groups under /sys/fs/cgroup/apps/)"
fi

[ $# -gt 0 ] || set -- --freeze --speedon
echo "\$ slxhelper $*"
status=0
"$root/scripts/sandbox.sh" "$device" "$root/build/slxhelper" "$@" || status=$?
echo "(exit status $status)"
echo
for f in data/system/Slumbrix/config/FreezerConfig.json data/system/Slumbrix/config/AdvanceConfig.json; do
  echo "/$f:"
  cat "$device/$f"
  echo
done
echo "cgroup.freeze files:"
(cd "$device" && for f in $(find sys -name cgroup.freeze | sort); do printf '  /%s = %s\n' "$f" "$(cat "$f")"; done)
exit "$status"
