#!/usr/bin/env bash
# Runs module/action.sh as the root managers run it when the module's action
# button is tapped: under BusyBox ash with BusyBox's applets alone on PATH,
# from the installed module's folder (/data/adb/modules/slxhelper), the way
# Magisk starts it (sh ./action.sh in that folder) and the way KernelSU and
# APatch do (by its full path), in the sandbox on the sample device, with
# the tool built by the tests (SLXHELPER_BINARY, or build/slxhelper).
# Exits with 77 (skipped) where BusyBox, bwrap or the binary is missing.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
binary=${SLXHELPER_BINARY:-$root/build/slxhelper}

skip() { echo "skipped: $*"; exit 77; }
command -v busybox >/dev/null || skip "busybox isn't installed (scripts/setup.sh installs it)"
command -v bwrap >/dev/null || skip "bwrap isn't installed (scripts/setup.sh installs bubblewrap)"
[ -x "$binary" ] || skip "no slxhelper binary at $binary (build it, or name one in SLXHELPER_BINARY)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
script=/data/adb/modules/slxhelper/action.sh
frozen=(sys/fs/cgroup/uid_10123/pid_4242 sys/fs/cgroup/uid_10123/pid_4250 sys/fs/cgroup/uid_10140/pid_5120)

passed=0
failed=0
# name | how the manager starts it | what the device lacks (- for nothing) | exit status | its last line
cases="
Magisk                  | cd /data/adb/modules/slxhelper && sh ./action.sh | -                                             | 0 | - Done: the blacklisted apps that are installed are frozen.
KernelSU, APatch        | sh $script                                       | -                                             | 0 | - Done: the blacklisted apps that are installed are frozen.
no freezer settings     | sh $script                                       | data/system/Slumbrix/config/FreezerConfig.json | 1 | ! Not everything was done (exit status 1): the lines above say what.
"
while IFS='|' read -r name start lacks status last; do
  [ -n "$name" ] || continue
  name=$(xargs <<<"$name"); start=$(xargs <<<"$start"); lacks=$(xargs <<<"$lacks")
  status=$(xargs <<<"$status"); last=$(sed 's/^ *//; s/ *$//' <<<"$last")
  device="$work/$((passed + failed))"
  cp -a "$root/sample/device/." "$device/"
  mkdir -p "$device/data/adb/modules/slxhelper"
  cp "$here/action.sh" "$device$script"
  [ "$lacks" = - ] || rm "$device/$lacks"
  output=$(bash "$root/scripts/sandbox.sh" --module --shell --ro "$script" "$device" "$binary" <<<"$start" 2>&1)
  actual=$?
  faults=()
  [ "$actual" = "$status" ] || faults+=("exit status $actual, not $status")
  [ "$(tail -n 1 <<<"$output")" = "$last" ] || faults+=("the last line isn't: $last")
  grep -qx "SlumbrixHelper v1.1 by VARNOKELTH" <<<"$output" || faults+=("no banner: the tool's output isn't shown")
  if [ "$status" = 0 ]; then
    for group in "${frozen[@]}"; do
      [ "$(cat "$device/$group/cgroup.freeze")" = 1 ] || faults+=("/$group isn't frozen")
      grep -qx "Now processing:/$group" <<<"$output" || faults+=("no line for /$group")
    done
  else
    grep -q "open /data/system/Slumbrix/config/FreezerConfig.json: no such file or directory" <<<"$output" ||
      faults+=("the tool's fatal line isn't shown")
  fi
  if [ ${#faults[@]} -eq 0 ]; then
    echo "ok - $name"
    passed=$((passed + 1))
  else
    echo "FAIL - $name"
    printf '    %s\n' "${faults[@]}"
    sed 's/^/      /' <<<"$output"
    failed=$((failed + 1))
  fi
done <<<"$cases"

echo "module action: $passed passed, $failed failed"
[ "$failed" = 0 ]
