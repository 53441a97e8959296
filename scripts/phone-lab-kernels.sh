#!/usr/bin/env bash
# The phone lab's kernels and BusyBox (scripts/phone-lab.sh): fetches
# Debian's arm64 kernel packages of the two lines phones run and
# busybox-static, through an apt state of the lab's own, from the archive
# that the machine's own apt sources name, and makes each kernel ready for an
# initramfs. Prints what it made, a line each:
#
#   kernel NAME FS PAGE_SIZE DIR   DIR: vmlinuz, lib/modules/, version,
#                                  modules.load (the names to load, in
#                                  order) and package (the package file)
#   busybox FILE                   the static arm64 BusyBox
#
#   phone-lab-kernels.sh CACHE
#
#   CACHE            the packages fetched and the kernels made from them;
#                    a second run takes them from there without asking the
#                    archive; remove it to fetch the newest kernels
#   SLX_LAB_ARCHIVE  the archive's address (default: the one the machine's
#                    apt sources give for its own Debian release)
set -euo pipefail
[ $# = 1 ] || { echo "usage: $0 CACHE" >&2; exit 64; }
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=tests/phone-lab/lib.sh
. "$root/tests/phone-lab/lib.sh"
"$root/scripts/setup.sh" kmod xz-utils debian-archive-keyring >&2
mkdir -p "$1"
cache=$(realpath "$1")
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
#   mkfs.f2fs can't make: its /data is ext4;
# - binder is a module in both, without binderfs: its devices come from
#   devtmpfs.
kernels="
6.1  | bookworm | linux-image-arm64     | f2fs | 4096  | virtio_pci virtio_blk crc32_generic f2fs binder_linux
6.12 | trixie   | linux-image-arm64-16k | ext4 | 16384 | virtio_pci virtio_blk crc32c_generic ext4 binder_linux
"
# The guest's BusyBox, for both kernels.
busybox_suite=bookworm

# --- The archive -----------------------------------------------------------------

# The address of the Debian archive in the machine's apt sources: the first
# entry of type deb for the machine's own release (its codename as a suite),
# in the deb822 .sources files or the one-line lists. The lab asks it for
# other suites and another architecture, which a Debian mirror serves too.
archive_address() {
  local codename=""
  # shellcheck disable=SC1091 # the machine's own
  [ -r /etc/os-release ] && codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  [ -n "$codename" ] || return 1
  local files=()
  shopt -s nullglob
  files=(/etc/apt/sources.list.d/*.sources)
  shopt -u nullglob
  if [ ${#files[@]} -gt 0 ]; then
    awk -v codename="$codename" '
      function flush() {
        if (types ~ /(^| )deb( |$)/ && (" " suites " ") ~ (" " codename " ") && uris != "" && !printed) {
          split(uris, u, " "); print u[1]; printed = 1
        }
        types = ""; suites = ""; uris = ""
      }
      /^[ \t]*$/ { flush(); next }
      /^#/ { next }
      tolower($1) == "types:" { $1 = ""; types = $0 }
      tolower($1) == "suites:" { $1 = ""; suites = $0 }
      tolower($1) == "uris:" { $1 = ""; uris = $0 }
      END { flush() }
    ' "${files[@]}" | sed 's/^ *//' | head -n 1
  fi
  files=()
  local file
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$file" ] && files+=("$file")
  done
  [ ${#files[@]} -gt 0 ] || return 0
  # deb [options] URI SUITE COMPONENT...
  awk -v codename="$codename" '
    $1 != "deb" { next }
    { i = 2; if ($i ~ /^\[/) { while ($i !~ /\]$/) i++; i++ } }
    $(i + 1) == codename { print $i }
  ' "${files[@]}" | head -n 1
}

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
apt_state() {  # ARCHIVE
  mkdir -p "$apt_dir/state/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/sources.list.d" \
    "$apt_dir/preferences.d"
  : >"$apt_dir/state/status"
  # Signed by the archive's keys as the machine's own sources are;
  # Debian 12's debian-archive-keyring holds those of Debian 13 too.
  local suite
  for suite in bookworm trixie; do
    echo "deb [arch=arm64 signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $1 $suite main"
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
  local archive=${SLX_LAB_ARCHIVE:-}
  [ -n "$archive" ] || archive=$(archive_address | head -n 1) || true
  [ -n "$archive" ] ||
    die "the machine's apt sources name no Debian archive for its own release, and $cache holds no packages from an earlier run: set SLX_LAB_ARCHIVE to the archive's address"
  echo "== fetching the kernels and BusyBox for arm64 from $archive into $cache" >&2
  apt_state "$archive"
  if ! apt-get "${apt_options[@]}" -q update --error-on=any >"$apt_dir/update.log" 2>&1; then
    cat "$apt_dir/update.log" >&2
    die "can't read the package lists of $archive (bookworm and trixie for arm64), and $cache holds no packages from an earlier run: the lab can't run"
  fi
  mkdir -p "$cache/debs"
  local lines=() line name suite meta rest image package
  while IFS='|' read -r name suite meta rest; do
    [ -n "$name" ] || continue
    # The metapackage names the kernel image package of the day.
    image=$(apt-cache "${apt_options[@]}" show "$meta/$suite" | sed -n 's/^Depends: \(linux-image-[^ ,]*\).*/\1/p' | head -n 1)
    [ -n "$image" ] || die "$meta in $suite names no linux-image package"
    lines+=("$name $image/$suite")
  done <<<"$(lab_rows <<<"$kernels")"
  lines+=("busybox busybox-static/$busybox_suite")
  local entries=()
  for line in "${lines[@]}"; do
    read -r name package <<<"$line"
    (cd "$cache/debs" && apt-get "${apt_options[@]}" -q download "$package" >"$apt_dir/download.log" 2>&1) ||
      { cat "$apt_dir/download.log" >&2; die "can't download $package from $archive"; }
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

# Unpacks the kernel package into $cache/kernels/<package file>/ and sets
# $ready to that folder: the kernel image, the modules named with all they
# depend on (uncompressed, for BusyBox's modprobe), their modules.dep from
# depmod -b, and the names to load in order (modules.load). Made again when
# other modules are asked for.
prepare_kernel() {  # DEB MODULE...
  local deb=$1
  shift
  ready="$cache/kernels/${deb%.deb}"
  [ -f "$ready/done" ] && [ "$(cat "$ready/modules.asked" 2>/dev/null)" = "$*" ] && return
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
  echo "$*" >"$ready.tmp/root/modules.asked"
  echo "$deb" >"$ready.tmp/root/package"
  rm -rf "$ready.tmp/tree"
  mv "$ready.tmp/root" "$ready"
  rmdir "$ready.tmp"
  touch "$ready/done"
}

fetch
while IFS='|' read -r name suite meta fs page modules; do
  [ -n "$name" ] || continue
  # shellcheck disable=SC2086 # the modules, a word each
  prepare_kernel "$(deb_of "$name")" $modules
  echo "kernel $name $fs $page $ready"
done <<<"$(lab_rows <<<"$kernels")"

bbdir=$cache/busybox
if [ ! -x "$bbdir/bin/busybox" ]; then
  rm -rf "$bbdir"
  dpkg-deb -x "$cache/debs/$(deb_of busybox)" "$bbdir"
fi
[ -x "$bbdir/bin/busybox" ] || die "busybox-static holds no bin/busybox"
echo "busybox $bbdir/bin/busybox"
