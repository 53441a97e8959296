#!/usr/bin/env bash
# Runs a slxhelper binary inside a bubblewrap sandbox whose root is a fresh
# tmpfs. The device tree DEVICE is bound in at the tool's fixed paths, so the
# binary reads and writes DEVICE's files and nothing else on the host.
#
#   sandbox.sh [--ro PATH]... [--rw PATH]... [--locked] [--cgroup DIR] [--setenv NAME VALUE]...
#              [--binder NODE] [--locks FILE] [--wrap WORD... ';']... [--module] [--page] [--shell] DEVICE BINARY [ARG...]
#
#   --ro PATH     bind the device path PATH (/data/system, ...) read-only
#   --rw PATH     bind the device path PATH writable, over a read-only folder
#   --locked      everything read-only but the --rw paths: the device folders
#                 and the sandbox's own root (so no write can land anywhere)
#   --cgroup DIR  bind the host folder DIR (a real cgroup v2 hierarchy, say)
#                 at /sys/fs/cgroup instead of the device's own
#   --setenv      set an environment variable inside the sandbox
#   --binder NODE bind the host's device node NODE (/dev/null, say) at
#                 /dev/binder: a stand-in for the binder device, whose calls
#                 a wrapper (strace's fault injection) then answers
#   --locks FILE  bind the host file FILE at /proc/locks: the file locks the
#                 kernel would list, as a fixture
#   --wrap WORD... ';'
#                 a command that runs the binary: its words, up to a lone
#                 ";", go in front of the binary's command line, and it is
#                 expected to run the rest (setpriv, strace, valgrind, ...).
#                 Wrappers run in the order given, the first outermost.
#   --module      the binary also at /data/adb/modules/slxhelper/system/bin/slxhelper,
#                 read-only, where the module zip installs it, and beside it the
#                 link slxhelper-page -> slxhelper that the module's installer makes
#   --page        run the binary as the page runs it: by the link's full path,
#                 /data/adb/modules/slxhelper/system/bin/slxhelper-page (with
#                 --module); standard input reaches it
#   --shell       run BusyBox sh in place of the binary: it reads its commands
#                 from standard input (ARGs are its positional parameters),
#                 with BusyBox's applets alone on PATH, as a root manager's
#                 shell runs a module page's commands; the binary is reached
#                 by its module path (with --module). Not with SLX_RUNNER.
#
# DEVICE may hold sdcard/Android/slxhelper, data/system and sys/fs/cgroup;
# those it holds are bound in (--rw /sdcard/Android binds that folder whole,
# so that the slxhelper folder can be missing, made, or a link). The binary
# runs as "slxhelper", found on PATH, so that its argument zero is exactly
# that (with --page, the link's full path). SLX_RUNNER, when set, names an
# emulator that runs the binary (qemu-aarch64-static for an arm64 build): the
# last wrapper, right in front of the binary.
set -euo pipefail

usage="usage: $0 [--ro PATH]... [--rw PATH]... [--locked] [--cgroup DIR] [--setenv NAME VALUE]... [--binder NODE] [--locks FILE] [--wrap WORD... ';']... [--module] [--page] [--shell] DEVICE BINARY [ARG...]"
readonly_paths=()
writable_paths=()
locked=""
cgroup=""
env_args=()
binder=""
locks=""
wrappers=()
module=""
page=""
shell=""
while [ $# -gt 0 ]; do
  case "$1" in
    --ro) readonly_paths+=("$2"); shift 2 ;;
    --rw) writable_paths+=("$2"); shift 2 ;;
    --locked) locked=1; shift ;;
    --cgroup) cgroup=$(realpath "$2"); shift 2 ;;
    --setenv) env_args+=(--setenv "$2" "$3"); shift 3 ;;
    --binder) binder=$2; shift 2 ;;
    --locks) locks=$(realpath "$2"); shift 2 ;;
    --wrap)
      shift
      while [ $# -gt 0 ] && [ "$1" != ";" ]; do wrappers+=("$1"); shift; done
      [ $# -gt 0 ] || { echo "$usage" >&2; exit 64; }
      shift ;;
    --module) module=1; shift ;;
    --page) module=1; page=1; shift ;;
    --shell) shell=1; shift ;;
    *) break ;;
  esac
done
[ $# -ge 2 ] || { echo "$usage" >&2; exit 64; }
device=$(realpath "$1")
binary=$(realpath "$2")
shift 2

args=(--die-with-parent --unshare-pid --unshare-ipc --unshare-net --unshare-uts
      --tmpfs /
      --ro-bind /usr /usr --symlink usr/lib /lib --symlink usr/lib64 /lib64 --symlink usr/bin /bin
      --dev /dev --proc /proc)
[ -z "$binder" ] || args+=(--dev-bind "$binder" /dev/binder)
[ -z "$locks" ] || args+=(--ro-bind "$locks" /proc/locks)
args+=(--clearenv --setenv PATH /opt/slxhelper:/usr/bin)
# A sanitized build's settings reach it; the tool itself reads no environment.
for name in ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS; do
  [ -n "${!name:-}" ] && args+=(--setenv "$name" "${!name}")
done
# Given last, so that they win over the ones passed on.
args+=("${env_args[@]}")

# The folders above the device's ones, open to every user (bwrap would make
# them for the binds with mode 0700, shutting an unprivileged run out).
args+=(--dir /sdcard --dir /sdcard/Android --dir /data --dir /sys --dir /sys/fs)

for path in /sdcard/Android/slxhelper /data/system /sys/fs/cgroup; do
  source="$device$path"
  [ "$path" = /sys/fs/cgroup ] && [ -n "$cgroup" ] && source=$cgroup
  [ -e "$source" ] || continue
  mode=--bind
  [ -n "$locked" ] && mode=--ro-bind
  for ro in "${readonly_paths[@]}"; do
    [ "$ro" = "$path" ] && mode=--ro-bind
  done
  args+=("$mode" "$source" "$path")
done
# Read-only binds of single files or deeper folders, after their parents.
for ro in "${readonly_paths[@]}"; do
  case "$ro" in
    /sdcard/Android/slxhelper | /data/system | /sys/fs/cgroup) ;;
    *) args+=(--ro-bind "$device$ro" "$ro") ;;
  esac
done
for rw in "${writable_paths[@]}"; do
  args+=(--bind "$device$rw" "$rw")
done

# Open to every user too: an emulator run unprivileged (under setpriv) opens the
# binary by its path to read it, which needs /opt and /opt/slxhelper searchable.
args+=(--dir /opt --dir /opt/slxhelper --ro-bind "$binary" /opt/slxhelper/slxhelper)

if [ -n "$module" ]; then
  bin=/data/adb/modules/slxhelper/system/bin
  args+=(--dir /data/adb --dir /data/adb/modules --dir /data/adb/modules/slxhelper
         --dir /data/adb/modules/slxhelper/system --dir "$bin" --ro-bind "$binary" "$bin/slxhelper"
         --symlink slxhelper "$bin/slxhelper-page")
fi

command=(slxhelper)
[ -n "$page" ] && command=("$bin/slxhelper-page")
if [ -n "$shell" ]; then
  [ -z "${SLX_RUNNER:-}" ] || { echo "$0: --shell runs the binary natively; SLX_RUNNER can't be used with it" >&2; exit 64; }
  busybox=$(command -v busybox) || { echo "$0: --shell needs busybox (scripts/setup.sh installs it)" >&2; exit 69; }
  # Every applet by its name in /bb, and nothing else on PATH: no GNU tool
  # can stand in for one that the device lacks. Links made by bwrap, so that
  # they are there under --locked too.
  args+=(--dir /bb --ro-bind "$busybox" /bb/busybox --setenv PATH /bb)
  for applet in $("$busybox" --list); do
    [ "$applet" = busybox ] || args+=(--symlink busybox "/bb/$applet")
  done
  command=(/bb/sh -s)
elif [ -n "${SLX_RUNNER:-}" ]; then
  runner=$(command -v "$SLX_RUNNER")
  args+=(--ro-bind "$runner" /opt/slxhelper/runner)
  # The emulator's -0 keeps argument zero "slxhelper" (or the link's path).
  command=(runner -0 "${command[0]}" /opt/slxhelper/slxhelper)
fi
command=("${wrappers[@]}" "${command[@]}")

# Last, once every mount point below the root has been made.
[ -n "$locked" ] && args+=(--remount-ro /)

exec bwrap "${args[@]}" "${command[@]}" "$@"
