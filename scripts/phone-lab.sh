#!/usr/bin/env bash
# The phone lab: boots Debian's arm64 kernels of the two lines phones run,
# 6.1 with 4 KB pages and 6.12 with 16 KB pages, under full-system QEMU
# (TCG, one CPU, a CPU with pointer authentication), each with a raw disk
# image as /data (f2fs on 6.1, ext4 on 6.12) and binder loaded, and runs the
# release and its module zip there: freezing live processes in either cgroup
# layout, with and without binder, the module's installer, and real power
# cuts after and during runs, checked on the next boot of the same disk.
# The kernels come from scripts/phone-lab-kernels.sh, the scenarios from
# tests/phone-lab/scenarios; the guest's side is tests/phone-lab/init. It
# reports on the console; this script builds the images, boots them, reads
# the reports and prints a table, scenario by kernel, and fails when any row
# failed or never reported.
#
#   phone-lab.sh [--only ID,...] [BINARY [ZIP]]
#
#   --only  runs only these scenarios (their ids in tests/phone-lab/scenarios)
#   BINARY  the arm64 binary (default: out/release/slxhelper, built with
#           scripts/release.sh when missing)
#   ZIP     the module zip (default: slxhelper-module.zip beside BINARY)
#   SLX_LAB_CACHE  the packages fetched and the kernels prepared from them
#                  (default: out/phone-lab-cache; see phone-lab-kernels.sh)
#   SLX_LAB_OUT    the initramfs, disk images and console logs of the last
#                  run (default: out/phone-lab)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=tests/phone-lab/lib.sh
. "$root/tests/phone-lab/lib.sh"
usage="usage: $0 [--only ID,...] [BINARY [ZIP]]"
only=""
if [ "${1:-}" = --only ]; then
  [ $# -ge 2 ] || { echo "$usage" >&2; exit 64; }
  only=$2
  shift 2
fi
[ $# -le 2 ] || { echo "$usage" >&2; exit 64; }

if [ $# -ge 1 ]; then
  binary=$(realpath "$1")
else
  binary=$root/out/release/slxhelper
  [ -f "$binary" ] || "$root/scripts/release.sh" >&2
fi
zip=$(realpath "${2:-$(dirname "$binary")/slxhelper-module.zip}")
[ -f "$binary" ] || die "no binary $binary (scripts/release.sh builds the release)"
[ -f "$zip" ] || die "no module zip $zip (scripts/release.sh packs it beside the binary)"
LC_ALL=C readelf -h "$binary" 2>/dev/null | grep -q "Machine:.*AArch64" || die "$binary is not an arm64 program"

"$root/scripts/setup.sh" qemu-system-arm f2fs-tools e2fsprogs cpio gcc-aarch64-linux-gnu >&2

started=$(date +%s)
cache=${SLX_LAB_CACHE:-$root/out/phone-lab-cache}
out=${SLX_LAB_OUT:-$root/out/phone-lab}
mkdir -p "$out"
out=$(realpath "$out")
# Two labs on one output folder would build and boot the same images.
exec 8>"$out/.lock"
flock 8

# --- The scenarios --------------------------------------------------------------

scenarios=$root/tests/phone-lab/scenarios
# The boot rows run in the first boot, in the list's order; the cuts are
# made one per boot, in the list's order, each checked on the next.
first_boot=() cuts=() rows=()
declare -A describe kind
listed=$(lab_rows <"$scenarios")
while IFS='|' read -r id row_kind text _; do
  [ -n "$id" ] || continue
  case "$row_kind" in
    boot | after | during) ;;
    *) die "scenario $id in $scenarios is of no kind the lab knows: \"$row_kind\" (boot, after, during)" ;;
  esac
  describe[$id]=$text
  kind[$id]=$row_kind
  if [ -n "$only" ] && [[ ",$only," != *",$id,"* ]]; then continue; fi
  if [ "$row_kind" = boot ]; then first_boot+=("$id"); else cuts+=("$id"); fi
done <<<"$listed"
if [ -n "$only" ]; then
  IFS=, read -ra asked <<<"$only"
  for id in "${asked[@]}"; do
    [ -n "${describe[$id]:-}" ] || die "no scenario $id in $scenarios"
  done
fi
rows=("${first_boot[@]}" "${cuts[@]}")
[ ${#rows[@]} -gt 0 ] || die "no scenarios to run"

# The boots of a kernel, a line each: N|RUN|CHECK|CUT. The first runs
# everything but the cuts and makes the first cut; each later one checks the
# cut before it and makes the next.
plan() {
  local n=1 run check=- cut
  run=$(IFS=,; echo "${first_boot[*]}")
  [ -n "$run" ] || run=-
  for cut in "${cuts[@]}" -; do
    echo "$n|$run|$check|$cut"
    n=$((n + 1))
    run=-
    check=$cut
  done
}

# The rows a boot must close.
boot_rows() {  # RUN CHECK CUT
  local rows=()
  [ "$1" = - ] || IFS=, read -ra rows <<<"$1"
  [ "$2" = - ] || rows+=("$2")
  [ "$3" = - ] || rows+=("$3")
  echo "${rows[*]}"
}

boot_limit=180

# Boots a kernel's machine once for each line of the plan, on the same disk
# image, leaving boot-N.log and boot-N.status in DIR; stops after a boot
# that didn't end with its closing line.
boot_chain() {  # DIR NAME
  local dir=$1 name=$2 n run check cut started status
  while IFS='|' read -r n run check cut; do
    started=$(date +%s)
    status=0
    timeout -k 10 "$boot_limit" qemu-system-aarch64 -M virt -accel tcg -cpu max,pauth-impdef=on -smp 1 -m 512 \
      -nographic -no-reboot -nic none \
      -kernel "$dir/vmlinuz" -initrd "$dir/initramfs.gz" \
      -append "console=ttyAMA0 panic=-1 loglevel=3 slx.boot=$n slx.run=$run slx.check=$check slx.cut=$cut" \
      -drive file="$dir/data.img",format=raw,if=none,id=data,cache=unsafe -device virtio-blk-pci,drive=data \
      </dev/null >"$dir/boot-$n.log" 2>&1 || status=$?
    echo "$status" >"$dir/boot-$n.status"
    echo "   $name boot $n ($(($(date +%s) - started)) s): $(boot_rows "$run" "$check" "$cut")" >&2
    if [ "$status" != 0 ] || ! tr -d '\r' <"$dir/boot-$n.log" | grep -q "@@slx boot $n done"; then
      break
    fi
  done < <(plan)
}

# Results, by "KERNEL|ROW": passed or failed, the notes and the faults.
declare -A result notes faults

fail_row() {  # KEY TEXT
  result[$1]=failed
  faults[$1]+="    $2"$'\n'
}

# Reads what a boot reported; a row it was to close and didn't fails.
read_boot() {  # DIR NAME N RUN CHECK CUT
  local dir=$1 name=$2 n=$3 rows row key kind rest log=$1/boot-$3.log
  read -ra rows <<<"$(boot_rows "$4" "$5" "$6")"
  if [ ! -f "$dir/boot-$n.status" ]; then
    for row in "${rows[@]}"; do fail_row "$name|$row" "not run: an earlier boot didn't end as planned"; done
    return
  fi
  local status reports
  status=$(cat "$dir/boot-$n.status")
  reports=$(tr -d '\r' <"$log" | sed -n 's/.*@@slx //p')
  while read -r kind row rest; do
    key="$name|$row"
    case "$kind" in
      row) [ "${result[$key]:-}" = failed ] || result[$key]=$rest ;;
      fault) faults[$key]+="    $rest"$'\n' ;;
      note) notes[$key]+="${notes[$key]:+; }$rest" ;;
      out) notes[$key.out]+="$rest"$'\n' ;;
      found) notes[$key.found]+="$rest"$'\n' ;;
    esac
  done <<<"$reports"
  for row in "${rows[@]}"; do
    grep -qE "^row $row (passed|failed)\$" <<<"$reports" && continue
    if [ "$status" = 124 ] || [ "$status" = 137 ]; then
      fail_row "$name|$row" "boot $n timed out after $boot_limit s before it reported (see $log)"
    else
      fail_row "$name|$row" "boot $n ended (status $status) without reporting (see $log)"
    fi
  done
}

# A run cut during its course that had printed the speed-mode or whitelist
# line before the power went had that save on the disk: the next boot must
# find the new settings.
judge_cut() {  # KERNEL ROW
  local key="$1|$2" seen found
  seen=${notes[$key.out]:-}
  found=${notes[$key.found]:-}
  [ -n "$seen" ] && notes[$key]+="${notes[$key]:+; }the run had printed $(grep -c . <<<"$seen") lines, the last: $(printf '%s' "$seen" | tail -n 1)"
  if grep -q '^speedmode turn' <<<"$seen" && ! grep -qE '^AdvanceConfig.json (new|new-padded)$' <<<"$found"; then
    fail_row "$key" "the speed-mode line was printed before the cut, yet AdvanceConfig.json isn't new"
  fi
  # The whitelist's header comes before its save, the list line after it.
  if awk '/nowWhiteList:$/ { header = 1; next } header && /^\[.*\]$/ { listed = 1 } END { exit !listed }' <<<"$seen" &&
    ! grep -qE '^FreezerConfig.json (new|new-padded)$' <<<"$found"; then
    fail_row "$key" "the whitelist's list line was printed before the cut, yet FreezerConfig.json isn't new"
  fi
}

# The guest's binder peers, from the kernel's uapi header alone.
peer=$out/binder-peer
aarch64-linux-gnu-gcc -std=c11 -D_GNU_SOURCE -O2 -Wall -Wextra -Werror -static \
  -o "$peer" "$root/tests/phone-lab/binder-peer.c" || die "can't build the binder peers"

# Each kernel's initramfs and disk image.
names=()
labels=()
kernels=$("$root/scripts/phone-lab-kernels.sh" "$cache") || exit 1
busybox=$(awk '$1 == "busybox" { print $2 }' <<<"$kernels")
while read -r word name fs page ready; do
  [ "$word" = kernel ] || continue
  deb=$(cat "$ready/package")
  version=$(cat "$ready/version")
  names+=("$name")
  labels+=("$name: ${deb%.deb} ($version), $((page / 1024)) KB pages, /data on $fs")

  dir=$out/$name
  rm -rf "$dir"
  mkdir -p "$dir/root/bin" "$dir/root/lab/bin"
  cp "$ready/vmlinuz" "$dir/vmlinuz"
  # The initramfs: BusyBox, /init with its scenarios and helpers, the
  # modules, the binary and module zip under test, the installer stand-in,
  # the binder peers, and what the guest needs to know of its kernel.
  cp -a "$ready/lib" "$dir/root/"
  cp "$busybox" "$dir/root/bin/busybox"
  install -m 0755 "$root/tests/phone-lab/init" "$dir/root/init"
  install -m 0644 "$scenarios" "$dir/root/lab/scenarios"
  install -m 0644 "$root/tests/phone-lab/lib.sh" "$dir/root/lab/lib.sh"
  install -m 0755 "$binary" "$dir/root/lab/bin/slxhelper"
  install -m 0755 "$peer" "$dir/root/lab/bin/binder-peer"
  install -m 0644 "$zip" "$dir/root/lab/slxhelper-module.zip"
  install -m 0644 "$root/module/installer-stand-in.sh" "$dir/root/lab/installer-stand-in.sh"
  cat >"$dir/root/lab/kernel.conf" <<CONF
lab_kernel=$name
lab_fs=$fs
lab_page_size=$page
lab_modules="$(cat "$ready/modules.load")"
CONF
  (cd "$dir/root" && find . | LC_ALL=C sort | cpio -o -H newc -R 0:0 --quiet | gzip -1) >"$dir/initramfs.gz"

  # /data, made here with Debian's tools: BusyBox makes neither f2fs nor ext4.
  truncate -s 256M "$dir/data.img"
  case "$fs" in
    f2fs) mkfs.f2fs -q -f "$dir/data.img" >/dev/null ;;
    ext4) mkfs.ext4 -q -F "$dir/data.img" ;;
  esac
done <<<"$kernels"
[ ${#names[@]} -gt 0 ] || die "phone-lab-kernels.sh made no kernel"

# The kernels' boots side by side, one CPU each: one after the other they
# took 5 minutes on this two-core machine while others built on it, and
# over 8 beside a build of its own.
printf '== %s\n' "${labels[@]}" >&2
boots_started=$(date +%s)
for name in "${names[@]}"; do
  boot_chain "$out/$name" "$name" &
done
wait
boots_time=$(($(date +%s) - boots_started))

for name in "${names[@]}"; do
  while IFS='|' read -r n run check cut; do
    read_boot "$out/$name" "$name" "$n" "$run" "$check" "$cut"
  done < <(plan)
  for cut in "${cuts[@]}"; do
    if [ "${kind[$cut]}" = during ]; then judge_cut "$name" "$cut"; fi
  done
done

# --- The table ----------------------------------------------------------------

passed=0
failed=0
width=0
for row in "${rows[@]}"; do
  [ ${#describe[$row]} -le "$width" ] || width=${#describe[$row]}
done
printf '\n%-*s' "$width" "scenario"
for name in "${names[@]}"; do printf ' | %-8s' "$name"; done
echo
for row in "${rows[@]}"; do
  printf '%-*s' "$width" "${describe[$row]}"
  for name in "${names[@]}"; do
    if [ "${result[$name|$row]:-}" = passed ]; then
      printf ' | %-8s' passed
      passed=$((passed + 1))
    else
      printf ' | %-8s' FAILED
      failed=$((failed + 1))
    fi
  done
  echo
done
echo
printf '%s\n' "${labels[@]}"
echo "binary: $binary (sha256 $(sha256sum "$binary" | cut -c1-16)...)"
echo "notes:"
for name in "${names[@]}"; do
  for row in "${rows[@]}"; do
    [ -n "${notes[$name|$row]:-}" ] && echo "  $name $row: ${notes[$name|$row]}"
  done
done
if [ "$failed" -gt 0 ]; then
  echo "faults:"
  for name in "${names[@]}"; do
    for row in "${rows[@]}"; do
      [ "${result[$name|$row]:-}" = passed ] && continue
      echo "  $name $row:"
      printf '%s' "${faults[$name|$row]:-    (no fault reported)
}"
    done
  done
  echo "console logs: $out/<kernel>/boot-N.log"
fi
echo "lab time: $(($(date +%s) - started)) s, of which the boots $boots_time s"
echo "phone-lab: $passed passed, $failed failed"
[ "$failed" = 0 ]
