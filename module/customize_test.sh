#!/usr/bin/env bash
# Runs the module's installer scripts as the root managers and a recovery run
# them: under Debian's BusyBox ash with nothing but BusyBox's applets on the
# PATH, as root, in a bubblewrap sandbox whose root is a fresh tmpfs, on a
# scratch device tree bound in at /data and /sdcard.
#  - customize.sh, sourced by a stand-in of the managers' installer
#    (installer-stand-in.sh: its ui_print, abort, set_perm and MODPATH),
#    beside a stand-in binary;
#  - META-INF/.../update-binary, beside a stand-in of Magisk's
#    util_functions.sh.
# Exits with 77 (skipped) where BusyBox or bwrap can't run.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)

skip() { echo "skipped: $*"; exit 77; }
busybox=$(command -v busybox) || skip "busybox isn't installed (scripts/setup.sh installs it)"
command -v bwrap >/dev/null || skip "bwrap isn't installed (scripts/setup.sh installs bubblewrap)"
[ "$(id -u)" = 0 ] || skip "needs root: the installer's set_perm gives the binary group 2000"
base=(--die-with-parent --unshare-pid --unshare-ipc --unshare-net --unshare-uts
      --tmpfs / --ro-bind /usr /usr --symlink usr/lib /lib --symlink usr/lib64 /lib64
      --dev /dev --proc /proc --dir /bb --ro-bind "$busybox" /bb/busybox
      --clearenv --setenv PATH /bb)
bwrap "${base[@]}" /bb/busybox true 2>/dev/null || skip "bwrap can't make a sandbox here"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Every applet by its name, as the managers' BusyBox in standalone mode has them.
shell=(/bb/busybox ash -c '/bb/busybox --install -s /bb && exec ash "$@"' ash)

passed=0
failed=0
report() {  # NAME FAULT...
  local name=$1
  shift
  if [ $# -eq 0 ]; then
    echo "ok - $name"
    passed=$((passed + 1))
  else
    echo "FAIL - $name"
    printf '    %s\n' "$@"
    echo "    its output:"
    sed 's/^/      /' <<<"$output"
    failed=$((failed + 1))
  fi
}

# Everything in a case's tree but the module itself: kinds, modes, link
# targets and contents.
state() {
  (cd "$1" && find . -path ./data/adb/modules_update -prune -o -printf '%p %y %m %l\n' | sort &&
    find . -path ./data/adb/modules_update -prune -o -type f -print0 | sort -z | xargs -0r sha256sum)
}

blacklist=/sdcard/Android/slxhelper/blacklist.json
installed=/data/adb/modules/slxhelper/system/bin/slxhelper

# name | environment | device | blacklist | the command's place
#   environment: NAME=VALUE words the manager sets (ARCH is arm64 unless given)
#   device: sdcard, android (sdcard/Android), dir (sdcard/Android/slxhelper),
#     valid/invalid/empty (a blacklist.json that is there), link-dangling and
#     link-file (blacklist.json a link into /data/elsewhere, whose target is
#     missing or there), link-dir (the folder a link to /data/elsewhere), ro
#     (sdcard/Android read-only), via-storage (/sdcard a link to
#     /storage/emulated/0, where sdcard is mounted if there is one),
#     metamount (a metamodule with a mount handler), meta-disabled
#   blacklist: created, kept (all left byte for byte), elsewhere (nothing
#     written; the user is told where it must go)
#   place: path (on the PATH), full (the full path), aborted
customize_cases="
Magisk, shared storage there          | -           | android                     | created   | path
KernelSU without a metamodule          | KSU=true    | android                     | created   | full
KernelSU with a mount metamodule       | KSU=true    | android,metamount           | created   | path
KernelSU, its metamodule disabled      | KSU=true    | android,metamount,meta-disabled | created | full
APatch without a metamodule            | APATCH=true | android                     | created   | full
APatch with a mount metamodule         | APATCH=true | android,metamount           | created   | path
folder there, no blacklist             | -           | android,dir                 | created   | path
/sdcard a link to mounted storage      | -           | android,via-storage         | created   | path
valid blacklist                        | KSU=true    | android,dir,valid           | kept      | full
invalid blacklist                      | -           | android,dir,invalid         | kept      | path
empty blacklist file                   | -           | android,dir,empty           | kept      | path
blacklist a link to nowhere            | -           | android,dir,link-dangling   | kept      | path
blacklist a link to a file             | -           | android,dir,link-file       | kept      | path
folder a link elsewhere                | -           | android,link-dir            | elsewhere | path
no /sdcard/Android                     | -           | sdcard                      | elsewhere | path
no /sdcard                             | KSU=true    | -                           | elsewhere | full
/sdcard a link to unmounted storage    | -           | via-storage                 | elsewhere | path
/sdcard/Android read-only              | KSU=true    | android,ro                  | elsewhere | full
/sdcard/Android read-only, Magisk      | -           | android,ro                  | elsewhere | path
not a 64-bit Arm device                | ARCH=x64    | android                     | elsewhere | aborted
"

run_customize() {  # NAME ENVIRONMENT DEVICE BLACKLIST PLACE
  local name=$1 environment=$2 device=$3 expected=$4 place=$5
  local tree="$work/$((passed + failed))"
  local module="$tree/data/adb/modules_update/slxhelper"
  local sd="$tree/sdcard"
  local faults=()
  mkdir -p "$module/system/bin" "$tree/data/elsewhere"
  cp "$here/customize.sh" "$module/"
  # A mode and group other than the managers' default, which customize.sh sets.
  printf 'stand-in for the arm64 binary\n' >"$module/system/bin/slxhelper"
  chown 0:0 "$module/system/bin/slxhelper"
  chmod 0644 "$module/system/bin/slxhelper"

  local args=("${base[@]}" --setenv ARCH arm64 --setenv API 34 --setenv BOOTMODE true
              --bind "$tree/data" /data --ro-bind "$here/installer-stand-in.sh" /installer.sh)
  local word
  for word in $environment; do
    [ "$word" = - ] || args+=(--setenv "${word%%=*}" "${word#*=}")
  done
  local sdcard_at=/sdcard
  IFS=, read -ra words <<<"$device"
  for word in "${words[@]}"; do
    case "$word" in
      sdcard) mkdir -p "$sd" ;;
      android) mkdir -p "$sd/Android" ;;
      dir) mkdir -p "$sd/Android/slxhelper" ;;
      valid) printf '{"blacklist":["com.example.chat","com.example.game"]}\n' >"$sd/Android/slxhelper/blacklist.json" ;;
      invalid) printf '{"blacklist":["com.exa' >"$sd/Android/slxhelper/blacklist.json" ;;
      empty) : >"$sd/Android/slxhelper/blacklist.json" ;;
      link-dangling) ln -s /data/elsewhere/blacklist.json "$sd/Android/slxhelper/blacklist.json" ;;
      link-file)
        printf 'not the blacklist\n' >"$tree/data/elsewhere/blacklist.json"
        ln -s /data/elsewhere/blacklist.json "$sd/Android/slxhelper/blacklist.json" ;;
      link-dir) ln -s /data/elsewhere "$sd/Android/slxhelper" ;;
      via-storage) sdcard_at=/storage/emulated/0; args+=(--symlink "$sdcard_at" /sdcard) ;;
      metamount)
        mkdir -p "$tree/data/adb/modules/meta-overlayfs"
        printf '#!/system/bin/sh\n' >"$tree/data/adb/modules/meta-overlayfs/metamount.sh"
        ln -s /data/adb/modules/meta-overlayfs "$tree/data/adb/metamodule" ;;
      meta-disabled) : >"$tree/data/adb/modules/meta-overlayfs/disable" ;;
      ro | -) ;;
      *) echo "unknown device word $word" >&2; exit 1 ;;
    esac
  done
  [ -d "$sd" ] && args+=(--bind "$sd" "$sdcard_at")
  [[ ",$device," == *,ro,* ]] && args+=(--ro-bind "$sd/Android" "$sdcard_at/Android")

  local before
  before=$(state "$tree")
  output=$(bwrap "${args[@]}" "${shell[@]}" /installer.sh 2>&1)
  local status=$?

  if [ "$place" = aborted ]; then
    [ "$status" = 1 ] || faults+=("exit status $status, not 1")
    grep -q arm64 <<<"$output" || faults+=("no word of arm64")
    [ "$(state "$tree")" = "$before" ] || faults+=("the device's files changed")
    [ -e "$module/system/bin/slxhelper-page" ] || [ -L "$module/system/bin/slxhelper-page" ] &&
      faults+=("the page's link was made before the installation was refused")
    report "$name" "${faults[@]}"
    return
  fi
  [ "$status" = 0 ] || faults+=("exit status $status")
  [ "$(tail -n 1 <<<"$output")" = "=the installer went on" ] || faults+=("customize.sh ended the installer")
  local binary="$module/system/bin/slxhelper"
  [ "$(stat -c '%a %u:%g' "$binary")" = "755 0:2000" ] || faults+=("the binary is $(stat -c '%a %u:%g' "$binary"), not 755 0:2000")
  [ "$(cat "$binary")" = "stand-in for the arm64 binary" ] || faults+=("the binary's bytes changed")
  # The page's backend: the binary under the name slxhelper-page, by a
  # relative link that holds wherever system/bin is mounted.
  local link="$module/system/bin/slxhelper-page"
  [ -L "$link" ] && [ "$(readlink "$link")" = slxhelper ] ||
    faults+=("no link slxhelper-page -> slxhelper: $(ls -l "$link" 2>&1)")
  [ "$(cat "$link" 2>/dev/null)" = "stand-in for the arm64 binary" ] || faults+=("the page's link doesn't reach the binary")

  local last
  last=$(tail -n 2 <<<"$output" | head -n 1)
  case "$place" in
    path) [[ "$last" == *"on the PATH"* && "$last" != *"$installed"* ]] || faults+=("the last line doesn't say the PATH: $last") ;;
    full) [[ "$last" == *"$installed"* ]] || faults+=("the last line doesn't give $installed: $last") ;;
  esac

  case "$expected" in
    created)
      local file="$sd/Android/slxhelper/blacklist.json"
      if [ -f "$file" ] && [ ! -L "$file" ] && [ "$(cat "$file"; echo .)" = $'{"blacklist":[]}\n.' ]; then
        # Without the new file (and folder), nothing else may have changed.
        rm "$file"
        [[ ",$device," == *,dir,* ]] || rmdir "$sd/Android/slxhelper"
      else
        faults+=("no blacklist.json with the empty list")
      fi
      grep -q "Created $blacklist" <<<"$output" || faults+=("no word of the new blacklist")
      ;;
    kept) grep -q "$blacklist is there already" <<<"$output" || faults+=("no word of the blacklist kept") ;;
    elsewhere) grep -q "put it at $blacklist" <<<"$output" || faults+=("doesn't say where the blacklist must go") ;;
  esac
  [ "$(state "$tree")" = "$before" ] || faults+=("files changed beyond the new blacklist:" "$(diff <(echo "$before") <(state "$tree"))")
  report "$name" "${faults[@]}"
}

# name | util_functions.sh's MAGISK_VER_CODE (- for none) | exit status
update_binary_cases="
recovery without Magisk      | -     | 1
recovery with Magisk 20.3    | 20300 | 1
recovery with Magisk 27.0    | 27000 | 0
"

run_update_binary() {  # NAME VERSION_CODE STATUS
  local name=$1 version=$2 expected=$3
  local tree="$work/$((passed + failed))"
  local faults=()
  mkdir -p "$tree/data/adb/magisk"
  if [ "$version" != - ]; then
    cat >"$tree/data/adb/magisk/util_functions.sh" <<EOF
MAGISK_VER_CODE=$version
install_module() { echo "install_module of \$ZIPFILE"; }
EOF
  fi
  # The recovery's arguments: interface version, command pipe (here standard
  # output), the zip.
  output=$(bwrap "${base[@]}" --bind "$tree/data" /data \
    --ro-bind "$here/META-INF/com/google/android/update-binary" /update-binary \
    "${shell[@]}" /update-binary 3 1 /tmp/slxhelper-module.zip 2>&1)
  local status=$?
  [ "$status" = "$expected" ] || faults+=("exit status $status, not $expected")
  if [ "$expected" = 0 ]; then
    [ "$output" = "install_module of /tmp/slxhelper-module.zip" ] || faults+=("didn't hand over to install_module")
  else
    grep -q '^ui_print .*Magisk 20.4' <<<"$output" || faults+=("no ui_print for the recovery that asks for Magisk 20.4")
    grep -q install_module <<<"$output" && faults+=("went on to install_module")
  fi
  report "$name" "${faults[@]}"
}

while IFS='|' read -r name environment device expected place; do
  [ -n "$name" ] || continue
  run_customize "$(xargs <<<"$name")" "$(xargs <<<"$environment")" "$(xargs <<<"$device")" \
    "$(xargs <<<"$expected")" "$(xargs <<<"$place")"
done <<<"$customize_cases"
while IFS='|' read -r name version expected; do
  [ -n "$name" ] || continue
  run_update_binary "$(xargs <<<"$name")" "$(xargs <<<"$version")" "$(xargs <<<"$expected")"
done <<<"$update_binary_cases"

echo "module installer: $passed passed, $failed failed"
[ "$failed" = 0 ]
