#!/usr/bin/env bash
# Packs the module zip that the root managers install: module.prop (name,
# version and author from the tool's banner in src/cli/main.cc), customize.sh,
# action.sh, the recovery installer under META-INF, BINARY as
# system/bin/slxhelper and the page, webroot/ (its tests stay out).
#
#   build-zip.sh BINARY OUT_ZIP
#
# The same inputs give the same bytes whatever the folder, the umask or the
# time: the entries go in a fixed order with fixed modes and a fixed time,
# and zip -X leaves out the owner and the other host data.
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 BINARY OUT_ZIP" >&2; exit 64; }
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
binary=$1
out=$(realpath -m "$2")

# One place for the version: the banner the binary prints,
# e.g. "SlumbrixHelper v1.1 by VARNOKELTH".
banner=$(sed -n 's/^constexpr std::string_view kBanner = "\(.*\)";$/\1/p' "$root/src/cli/main.cc")
read -r name version by author <<<"$banner"
if [ "$by" != by ] || [ -z "$author" ] || ! [[ "$version" =~ ^v([0-9]+)(\.([0-9]+))?(\.([0-9]+))?$ ]]; then
  echo "can't read name, version and author from the banner \"$banner\" in src/cli/main.cc" >&2
  exit 1
fi
# vX.Y.Z as X*10000 + Y*100 + Z, so that later versions get larger codes.
version_code=$((BASH_REMATCH[1] * 10000 + ${BASH_REMATCH[3]:-0} * 100 + ${BASH_REMATCH[5]:-0}))

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
installer=META-INF/com/google/android
# The page's files, in the order they go into the zip; check-zip.sh fails
# when module/webroot/ holds one that isn't here.
page=(index.html style.css main.js dom.js model.js wording.js rows.js view.js search.js edit.js load.js labels.js save.js run.js exits.js texts.js
  bridge.js device.js shell.js pager.js quote.js)

mkdir -p "$stage/$installer" "$stage/system/bin" "$stage/webroot"
cp "$here/$installer/update-binary" "$here/$installer/updater-script" "$stage/$installer/"
cp "$here/customize.sh" "$here/action.sh" "$stage/"
for file in "${page[@]}"; do cp "$here/webroot/$file" "$stage/webroot/"; done
sed -e "s/@NAME@/$name/" -e "s/@VERSION@/$version/" -e "s/@VERSION_CODE@/$version_code/" \
  -e "s/@AUTHOR@/$author/" "$here/module.prop.in" >"$stage/module.prop"
cp "$binary" "$stage/system/bin/slxhelper"

# The order of the entries in the zip.
entries=(
  META-INF/ META-INF/com/ META-INF/com/google/ "$installer/"
  "$installer/update-binary" "$installer/updater-script"
  module.prop customize.sh action.sh
  system/ system/bin/ system/bin/slxhelper
  webroot/ "${page[@]/#/webroot/}"
)
for entry in "${entries[@]}"; do
  case "$entry" in
    */ | */update-binary | */slxhelper) chmod 0755 "$stage/$entry" ;;
    *) chmod 0644 "$stage/$entry" ;;
  esac
done
# Last, once nothing is created in the folders any more.
for entry in "${entries[@]}"; do
  TZ=UTC touch -d "2000-01-01 00:00:00" "$stage/$entry"
done

rm -f "$out"
# zip writes times as local time; UTC makes them the same on every machine.
(cd "$stage" && printf '%s\n' "${entries[@]}" | TZ=UTC zip -X -9 -q -@ "$out")
