#!/usr/bin/env bash
# The phone lab: boots Debian's arm64 kernels of the two lines phones run,
# 6.1 with 4 KB pages and 6.12 with 16 KB pages, under full-system QEMU
# (TCG, one CPU, a CPU with pointer authentication), each with a raw disk
# image as /data (f2fs on 6.1, ext4 on 6.12), and runs the release and its
# module zip there: freezing live processes in either cgroup layout, the
# module's installer, and real power cuts after and during runs, checked on
# the next boot of the same disk. The guest's side is
# tests/phone-lab/init; it reports on the console, this script reads the
# reports and prints a table, scenario by kernel, and fails when any row
# failed or never reported.
#
#   phone-lab.sh [BINARY [ZIP]]
#
#   BINARY  the arm64 binary (default: out/release/slxhelper, built with
#           scripts/release.sh when missing)
#   ZIP     the module zip (default: slxhelper-module.zip beside BINARY)
#   SLX_LAB_CACHE  the packages fetched and the kernels prepared from them
#                  (default: out/phone-lab-cache); a second run takes them
#                  from there without asking the archive; remove it to
#                  fetch the newest kernels
#   SLX_LAB_OUT    the initramfs, disk images and console logs of the last
#                  run (default: out/phone-lab)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
usage="usage: $0 [BINARY [ZIP]]"
[ $# -le 2 ] || { echo "$usage" >&2; exit 64; }
die() { echo "phone-lab: $*" >&2; exit 1; }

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

"$root/scripts/setup.sh" qemu-system-arm f2fs-tools e2fsprogs kmod cpio xz-utils debian-archive-keyring >&2

started=$(date +%s)
cache=${SLX_LAB_CACHE:-$root/out/phone-lab-cache}
out=${SLX_LAB_OUT:-$root/out/phone-lab}
mkdir -p "$cache" "$out"
cache=$(realpath "$cache")
out=$(realpath "$out")
# Two labs on one cache would fetch and unpack into the same folders.
exec 9>"$cache/.lock"
flock 9

# The kernels: name | Debian suite | package | file system of /data | page
# size | the modules to load, in order (those built into the kernel are left
# out when its initramfs is made).
# - virtio_pci is a module on 6.1 and must come before virtio_blk;
# - f2fs and ext4 look up their checksums through the crypto API, which
#   modules.dep doesn't know of: crc32_generic and crc32c_generic by name;
# - the 16 KB kernel mounts only f2fs made with 16 KB blocks, which Debian's
#   mkfs.f2fs can't make: its /data is ext4.
kernels="
6.1  | bookworm | linux-image-arm64     | f2fs | 4096  | virtio_pci virtio_blk crc32_generic f2fs
6.12 | trixie   | linux-image-arm64-16k | ext4 | 16384 | virtio_pci virtio_blk crc32c_generic ext4
"
# The guest's BusyBox, for both kernels.
busybox_suite=bookworm

# --- Fetching: apt-get with a state of its own -------------------------------

apt_dir=$cache/apt
apt_options=(
  -o Dir::State="$apt_dir/state" -o Dir::State::status="$apt_dir/state/status"
  -o Dir::Cache="$apt_dir/cache" -o Dir::Etc::SourceList="$apt_dir/sources.list"
  -o Dir::Etc::SourceParts="$apt_dir/sources.list.d" -o Dir::Etc::PreferencesParts="$apt_dir/preferences.d"
  -o APT::Architecture=arm64 -o APT::Architectures::=arm64 -o Acquire::Languages=none
  # The downloads go into this folder, which apt's own download user may
  # not be able to reach (under /root, say).
  -o APT::Sandbox::User=root
)
apt_state() {
  mkdir -p "$apt_dir/state/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/sources.list.d" \
    "$apt_dir/preferences.d"
  : >"$apt_dir/state/status"
  # Signed by the archive's keys as the machine's own sources are;
  # Debian 12's debian-archive-keyring holds those of Debian 13 too.
  local suite
  for suite in bookworm trixie; do
    echo "deb [arch=arm64 signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian $suite main"
  done >"$apt_dir/sources.list"
}

# The package files, one "NAME FILE" line each (kernel names, and busybox),
# recorded once all of them were fetched.
manifest=$cache/packages
fetch() {
  local missing=""
  if [ -f "$manifest" ]; then
    local name file
    while read -r name file; do
      [ -f "$cache/debs/$file" ] || missing=1
    done <"$manifest"
    [ -z "$missing" ] && return 0
  fi
  echo "== fetching the kernels and BusyBox for arm64 from the Debian archive into $cache" >&2
  apt_state
  if ! apt-get "${apt_options[@]}" -q update --error-on=any >"$apt_dir/update.log" 2>&1; then
    cat "$apt_dir/update.log" >&2
    die "can't read the Debian archive's package lists (deb.debian.org, bookworm and trixie for arm64), and $cache holds no packages from an earlier run: the lab can't run"
  fi
  mkdir -p "$cache/debs"
  local lines=() line name suite meta rest image package
  while IFS='|' read -r name suite meta rest; do
    name=$(xargs <<<"$name")
    [ -n "$name" ] || continue
    suite=$(xargs <<<"$suite")
    meta=$(xargs <<<"$meta")
    # The metapackage names the kernel image package of the day.
    image=$(apt-cache "${apt_options[@]}" show "$meta/$suite" | sed -n 's/^Depends: \(linux-image-[^ ,]*\).*/\1/p' | head -n 1)
    [ -n "$image" ] || die "$meta in $suite names no linux-image package"
    lines+=("$name $image/$suite")
  done <<<"$kernels"
  lines+=("busybox busybox-static/$busybox_suite")
  local entries=()
  for line in "${lines[@]}"; do
    read -r name package <<<"$line"
    (cd "$cache/debs" && apt-get "${apt_options[@]}" -q download "$package" >"$apt_dir/download.log" 2>&1) ||
      { cat "$apt_dir/download.log" >&2; die "can't download $package from the Debian archive"; }
    # apt-get download names the file after the package, its version (":"
    # written as %3a) and its architecture.
    local version file
    version=$(apt-cache "${apt_options[@]}" show "$package" | sed -n 's/^Version: //p' | head -n 1)
    file="${package%/*}_${version//:/%3a}_arm64.deb"
    [ -f "$cache/debs/$file" ] || die "apt-get download left no $file"
    entries+=("$name $file")
  done
  printf '%s\n' "${entries[@]}" >"$manifest"
}

deb_of() { awk -v name="$1" '$1 == name { print $2 }' "$manifest"; }

# --- A kernel, ready for its initramfs ----------------------------------------

# Unpacks the kernel package once into $cache/kernels/<package file>/ and
# sets $ready to that folder: the kernel image, the modules named in the
# table with all they depend on (uncompressed, for BusyBox's modprobe), their
# modules.dep from depmod -b, and the names to load in order (modules.load).
prepare_kernel() {  # DEB MODULE...
  local deb=$1
  shift
  ready="$cache/kernels/${deb%.deb}"
  [ -f "$ready/done" ] && return
  rm -rf "$ready" "$ready.tmp"
  mkdir -p "$ready.tmp/tree" "$ready.tmp/root"
  dpkg-deb -x "$cache/debs/$deb" "$ready.tmp/tree"
  local image version
  image=$(find "$ready.tmp/tree/boot" -name 'vmlinuz-*' | head -n 1)
  [ -n "$image" ] || die "$deb holds no boot/vmlinuz-<version>"
  version=${image##*/vmlinuz-}
  cp "$image" "$ready.tmp/root/vmlinuz"
  # depmod and modprobe look in <base>/lib/modules; Debian 13 keeps them in /usr.
  [ -e "$ready.tmp/tree/lib/modules" ] || { mkdir -p "$ready.tmp/tree/lib" && ln -s ../usr/lib/modules "$ready.tmp/tree/lib/modules"; }
  local modules_dir=$ready.tmp/tree/lib/modules/$version
  [ -d "$modules_dir" ] || die "$deb holds no modules for $version"
  depmod -b "$ready.tmp/tree" "$version"
  local deps
  deps=$(modprobe -d "$ready.tmp/tree" -S "$version" --show-depends -a "$@") || die "modprobe can't resolve $* in $deb"
  local target="$ready.tmp/root/lib/modules/$version" load=() word path relative module
  mkdir -p "$target"
  while read -r word path _; do
    [ "$word" = insmod ] || continue
    relative=${path#"$modules_dir"/}
    [ -e "$target/${relative%.ko*}.ko" ] && continue
    mkdir -p "$target/$(dirname "$relative")"
    case "$path" in
      *.ko) cp "$path" "$target/$relative" ;;
      *.ko.xz) xz -dc "$path" >"$target/${relative%.xz}" ;;
      *) die "can't unpack the module $path" ;;
    esac
  done <<<"$deps"
  # Only those asked for are loaded by name; modprobe brings what they need.
  for module in "$@"; do
    grep -q "^builtin $module\$" <<<"$deps" || load+=("$module")
  done
  depmod -b "$ready.tmp/root" "$version" 2>/dev/null
  [ -s "$target/modules.dep" ] || die "depmod wrote no modules.dep for $version"
  echo "$version" >"$ready.tmp/root/version"
  echo "${load[*]}" >"$ready.tmp/root/modules.load"
  rm -rf "$ready.tmp/tree"
  mv "$ready.tmp/root" "$ready"
  rmdir "$ready.tmp"
  touch "$ready/done"
}

fetch
bbdir=$cache/busybox
if [ ! -x "$bbdir/bin/busybox" ]; then
  rm -rf "$bbdir"
  dpkg-deb -x "$cache/debs/$(deb_of busybox)" "$bbdir"
fi
[ -x "$bbdir/bin/busybox" ] || die "busybox-static holds no bin/busybox"

# --- The boots ----------------------------------------------------------------

# The power cuts, in the order made: right after a finished run of each kind
# of save, then while a run may still be saving: as soon as it was started,
# as soon as it printed its app's line (the saves still to come), and as soon
# as it printed the speed-mode line (that save over, the whitelist's next).
# The run's own lines place the cut: fixed delays land in different steps
# as the machine is more or less busy. Each cut is made at the end of one
# boot and checked at the start of the next.
cuts=(after-shrink after-grow after-speed during-start during-scan during-saves)
# Everything else runs in the first boot, in this order: the module's
# installer first, on a /data that has no blacklist yet.
first_boot=(module release freeze-flat freeze-split own-group-flat own-group-split app-exits clone page-state)

describe() {
  case "$1" in
    release) echo "the release runs (page size, pointer authentication)" ;;
    module) echo "module zip: installer, 0755 0:2000, blacklist, runs" ;;
    freeze-flat) echo "freeze and thaw live processes: uid_N/pid_M" ;;
    freeze-split) echo "freeze and thaw live processes: apps/, system/" ;;
    own-group-flat) echo "a run inside its own app group ends: uid_N/" ;;
    own-group-split) echo "a run inside its own app group ends: apps/" ;;
    app-exits) echo "an app exits during the run: reported, run goes on" ;;
    clone) echo "a clone in user 999 is frozen and thawed" ;;
    page-state) echo "the page's state listing: frozen, partly, a clone" ;;
    after-shrink) echo "power cut after a run: whitelist shrinks" ;;
    after-grow) echo "power cut after a run: whitelist grows" ;;
    after-speed) echo "power cut after a run: speed mode" ;;
    during-start) echo "power cut during a run: as it starts" ;;
    during-scan) echo "power cut during a run: at its app's line" ;;
    during-saves) echo "power cut during a run: at its speed-mode line" ;;
  esac
}
rows=("${first_boot[@]}" "${cuts[@]}")

# The boots of a kernel, a line each: N|RUN|CHECK|CUT. The first runs
# everything but the cuts and makes the first cut; each later one checks the
# cut before it and makes the next.
plan() {
  local n=1 run check=- cut
  run=$(IFS=,; echo "${first_boot[*]}")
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

# A run that had printed the speed-mode or whitelist line before the power
# went had that save on the disk: the next boot must find the new settings.
judge_cut() {  # KERNEL ROW
  local key="$1|$2" seen found
  seen=${notes[$key.out]:-}
  found=${notes[$key.found]:-}
  [ -n "$seen" ] && notes[$key]+="${notes[$key]:+; }the run had printed $(grep -c . <<<"$seen") lines, the last: $(printf '%s' "$seen" | tail -n 1)"
  if grep -q '^speedmode turn' <<<"$seen" && ! grep -qE '^AdvanceConfig.json (new|new-padded)$' <<<"$found"; then
    fail_row "$key" "the speed-mode line was printed before the cut, yet AdvanceConfig.json isn't new"
  fi
  if grep -q 'nowWhiteList:$' <<<"$seen" && ! grep -qE '^FreezerConfig.json (new|new-padded)$' <<<"$found"; then
    fail_row "$key" "the whitelist line was printed before the cut, yet FreezerConfig.json isn't new"
  fi
}

# Each kernel's initramfs and disk image.
names=()
labels=()
while IFS='|' read -r name suite meta fs page modules; do
  name=$(xargs <<<"$name")
  [ -n "$name" ] || continue
  fs=$(xargs <<<"$fs")
  page=$(xargs <<<"$page")
  deb=$(deb_of "$name")
  # shellcheck disable=SC2086 # the modules, a word each
  prepare_kernel "$deb" $modules
  version=$(cat "$ready/version")
  names+=("$name")
  labels+=("$name: ${deb%.deb} ($version), $((page / 1024)) KB pages, /data on $fs")

  dir=$out/$name
  rm -rf "$dir"
  mkdir -p "$dir/root/bin" "$dir/root/lab/bin"
  cp "$ready/vmlinuz" "$dir/vmlinuz"
  # The initramfs: BusyBox, /init, the modules, the binary and module zip
  # under test, the installer stand-in, and what the guest needs to know of
  # its kernel.
  cp -a "$ready/lib" "$dir/root/"
  cp "$bbdir/bin/busybox" "$dir/root/bin/busybox"
  install -m 0755 "$root/tests/phone-lab/init" "$dir/root/init"
  install -m 0755 "$binary" "$dir/root/lab/bin/slxhelper"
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
    case "$cut" in during-*) judge_cut "$name" "$cut" ;; esac
  done
done

# --- The table ----------------------------------------------------------------

passed=0
failed=0
width=52
printf '\n%-*s' "$width" "scenario"
for name in "${names[@]}"; do printf ' | %-8s' "$name"; done
echo
for row in "${rows[@]}"; do
  printf '%-*s' "$width" "$(describe "$row")"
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
