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

# A stand-in of the tool that prints what the tool prints when one of the
# app's groups is busy in a binder call (tests/e2e has the tool's own case),
# which the sandbox has no binder to bring about.
busy="$work/busy-tool"
cat >"$busy" <<'TOOL'
#!/bb/sh
echo "SlumbrixHelper v1.1 by VARNOKELTH"
echo "com.example.chat uid:10123"
echo "Now processing:/sys/fs/cgroup/uid_10123/pid_4242"
echo "not freezing /sys/fs/cgroup/uid_10123/pid_4242: busy in a binder call"
echo "Freeze,nowWhiteList:"
echo "[]"
TOOL
chmod 0755 "$busy"

passed=0
failed=0
done_line="- Done: the blacklisted apps that are installed are frozen."
stopped_line="! Not everything was done (exit status 1): the lines above say what."
left_line="! Done, but some apps were left running: the lines above say which; tap the button again in a moment."
# name | how the manager starts it | what is done to the device first (- nothing) | the tool (- the one built) |
#   exit status | its groups frozen (all, none; - unchecked) | a line of the tool's it shows (- none checked) | its last line
cases="
Magisk | cd /data/adb/modules/slxhelper && sh ./action.sh | - | - | 0 | all | - | $done_line
KernelSU, APatch | sh $script | - | - | 0 | all | - | $done_line
no freezer settings | sh $script | rm data/system/Slumbrix/config/FreezerConfig.json | - | 1 | none |
  open /data/system/Slumbrix/config/FreezerConfig.json: no such file or directory | $stopped_line
no blacklist | sh $script | rm sdcard/Android/slxhelper/blacklist.json | - | 1 | none |
  open /sdcard/Android/slxhelper/blacklist.json: no such file or directory | $stopped_line
an empty blacklist | sh $script | echo '{\"blacklist\":[]}' >sdcard/Android/slxhelper/blacklist.json | - | 0 | none | - |
  - Done, but nothing was frozen: no app in the blacklist is installed (is the blacklist empty?).
a system app in it | sh $script | echo '{\"blacklist\":[\"com.android.settings\",\"com.example.chat\",\"com.example.mail\"]}' >sdcard/Android/slxhelper/blacklist.json |
  - | 0 | all | refusing to freeze system uid 1000 |
  - Done: the blacklisted apps that are installed are frozen, except the system apps, which are never frozen.
a group's cgroup.freeze that can't be written | sh $script |
  rm sys/fs/cgroup/uid_10140/pid_5120/cgroup.freeze && mkdir sys/fs/cgroup/uid_10140/pid_5120/cgroup.freeze | - | 0 | - |
  open /sys/fs/cgroup/uid_10140/pid_5120/cgroup.freeze: is a directory | $left_line
a group busy in a binder call | sh $script | - | $busy | 0 | - |
  not freezing /sys/fs/cgroup/uid_10123/pid_4242: busy in a binder call | $left_line
"
# A case's line may go on in the next ones, which start with blanks.
cases=$(sed -z 's/|\n */| /g' <<<"$cases")
while IFS='|' read -r name start change tool status groups shown last; do
  [ -n "$name" ] || continue
  name=$(sed 's/^ *//; s/ *$//' <<<"$name"); start=$(xargs <<<"$start"); change=$(sed 's/^ *//; s/ *$//' <<<"$change")
  tool=$(xargs <<<"$tool"); status=$(xargs <<<"$status"); groups=$(xargs <<<"$groups")
  shown=$(sed 's/^ *//; s/ *$//' <<<"$shown"); last=$(sed 's/^ *//; s/ *$//' <<<"$last")
  [ "$tool" = - ] && tool=$binary
  device="$work/$((passed + failed))"
  cp -a "$root/sample/device/." "$device/"
  mkdir -p "$device/data/adb/modules/slxhelper"
  cp "$here/action.sh" "$device$script"
  [ "$change" = - ] || (cd "$device" && eval "$change")
  output=$(bash "$root/scripts/sandbox.sh" --module --shell --ro "$script" "$device" "$tool" <<<"$start" 2>&1)
  actual=$?
  faults=()
  [ "$actual" = "$status" ] || faults+=("exit status $actual, not $status")
  [ "$(tail -n 1 <<<"$output")" = "$last" ] || faults+=("the last line isn't: $last")
  grep -qx "SlumbrixHelper v1.1 by VARNOKELTH" <<<"$output" || faults+=("no banner: the tool's output isn't shown")
  [ "$shown" = - ] || grep -qF -- "$shown" <<<"$output" || faults+=("the tool's line isn't shown: $shown")
  for group in "${frozen[@]}"; do
    case "$groups" in
      all)
        [ "$(cat "$device/$group/cgroup.freeze")" = 1 ] || faults+=("/$group isn't frozen")
        grep -qx "Now processing:/$group" <<<"$output" || faults+=("no line for /$group") ;;
      none) [ "$(cat "$device/$group/cgroup.freeze")" = 0 ] || faults+=("/$group is frozen") ;;
    esac
  done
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

# The tool's lines reach the screen as it prints them, not when it ends: a
# stand-in prints its banner and then waits (20 s at most) for the sign
# that the banner was seen, which only a line shown at once can give.
slow="$work/slow-tool"
cat >"$slow" <<'TOOL'
#!/bb/sh
echo "SlumbrixHelper v1.1 by VARNOKELTH"
i=0
while [ ! -e /data/adb/modules/slxhelper/seen ] && [ $i -lt 200 ]; do sleep 0.1; i=$((i + 1)); done
echo "com.example.chat uid:10123"
TOOL
chmod 0755 "$slow"
device="$work/streamed"
cp -a "$root/sample/device/." "$device/"
mkdir -p "$device/data/adb/modules/slxhelper"
cp "$here/action.sh" "$device$script"
bash "$root/scripts/sandbox.sh" --module --shell --ro "$script" "$device" "$slow" <<<"sh $script" >"$work/streamed.out" 2>&1 &
shown=""
for _ in $(seq 150); do
  grep -qx "SlumbrixHelper v1.1 by VARNOKELTH" "$work/streamed.out" && { shown=1; break; }
  sleep 0.1
done
touch "$device/data/adb/modules/slxhelper/seen"
wait
if [ -n "$shown" ]; then
  echo "ok - the tool's lines are shown as they come"
  passed=$((passed + 1))
else
  echo "FAIL - the tool's lines are shown as they come"
  echo "    its banner wasn't shown within 15 s of the start, while the tool waited"
  sed 's/^/      /' "$work/streamed.out"
  failed=$((failed + 1))
fi

echo "module action: $passed passed, $failed failed"
[ "$failed" = 0 ]
