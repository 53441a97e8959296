#!/usr/bin/env bash
# Runs a slxhelper binary inside a bubblewrap sandbox whose root is a fresh
# tmpfs. The device tree DEVICE is bound in at the tool's fixed paths, so the
# binary reads and writes DEVICE's files and nothing else on the host.
#
#   sandbox.sh [--ro PATH]... [--rw PATH]... [--locked] [--setenv NAME VALUE]... [--as UID] [--strace ARG]... DEVICE BINARY [ARG...]
#
#   --ro PATH     bind the device path PATH (/data/system, ...) read-only
#   --rw PATH     bind the device path PATH writable, over a read-only folder
#   --locked      everything read-only but the --rw paths: the device folders
#                 and the sandbox's own root (so no write can land anywhere)
#   --setenv      set an environment variable inside the sandbox
#   --as UID      run the binary as this unprivileged uid (and gid)
#   --strace ARG  run the binary under strace with these arguments (one
#                 each), e.g. to kill it or fail it at a chosen system call
#
# DEVICE may hold sdcard/Android/slxhelper, data/system and sys/fs/cgroup;
# those it holds are bound in. The binary runs as "slxhelper", found on PATH,
# so that its argument zero is exactly that. SLX_RUNNER, when set, names an
# emulator that runs the binary (qemu-aarch64-static for an arm64 build).
set -euo pipefail

readonly_paths=()
writable_paths=()
locked=""
env_args=()
run_as=""
strace_args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --ro) readonly_paths+=("$2"); shift 2 ;;
    --rw) writable_paths+=("$2"); shift 2 ;;
    --locked) locked=1; shift ;;
    --setenv) env_args+=(--setenv "$2" "$3"); shift 3 ;;
    --as) run_as="$2"; shift 2 ;;
    --strace) strace_args+=("$2"); shift 2 ;;
    *) break ;;
  esac
done
[ $# -ge 2 ] || { echo "usage: $0 [--ro PATH]... [--rw PATH]... [--locked] [--setenv NAME VALUE]... [--as UID] [--strace ARG]... DEVICE BINARY [ARG...]" >&2; exit 64; }
device=$(realpath "$1")
binary=$(realpath "$2")
shift 2

args=(--die-with-parent --unshare-pid --unshare-ipc --unshare-net --unshare-uts
      --tmpfs /
      --ro-bind /usr /usr --symlink usr/lib /lib --symlink usr/lib64 /lib64 --symlink usr/bin /bin
      --dev /dev --proc /proc
      --clearenv --setenv PATH /opt/slxhelper:/usr/bin)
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
  [ -e "$device$path" ] || continue
  mode=--bind
  [ -n "$locked" ] && mode=--ro-bind
  for ro in "${readonly_paths[@]}"; do
    [ "$ro" = "$path" ] && mode=--ro-bind
  done
  args+=("$mode" "$device$path" "$path")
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

# Open to every user too: an emulator run unprivileged (--as) opens the
# binary by its path to read it, which needs /opt and /opt/slxhelper searchable.
args+=(--dir /opt --dir /opt/slxhelper --ro-bind "$binary" /opt/slxhelper/slxhelper)

command=(slxhelper)
if [ -n "${SLX_RUNNER:-}" ]; then
  runner=$(command -v "$SLX_RUNNER")
  args+=(--ro-bind "$runner" /opt/slxhelper/runner)
  # The emulator's -0 keeps argument zero "slxhelper".
  command=(runner -0 slxhelper /opt/slxhelper/slxhelper)
fi
if [ ${#strace_args[@]} -gt 0 ]; then
  command=(strace "${strace_args[@]}" -- "${command[@]}")
fi
if [ -n "$run_as" ]; then
  command=(setpriv --reuid="$run_as" --regid="$run_as" --clear-groups --inh-caps=-all --bounding-set=-all "${command[@]}")
fi

# Last, once every mount point below the root has been made.
[ -n "$locked" ] && args+=(--remount-ro /)

exec bwrap "${args[@]}" "${command[@]}" "$@"
