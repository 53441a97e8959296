#!/usr/bin/env bash
# Opens a built module zip and fails unless it is what the root managers
# install: the entries in their order, with their modes; a module.prop of
# the strict form whose name, version and author are the banner inside the
# binary; system/bin/slxhelper byte for byte BINARY; action.sh and the page
# (webroot/) byte for byte module/'s, every file of module/webroot/ in it
# and nothing else; at most 1 MiB.
#
#   check-zip.sh ZIP BINARY
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 ZIP BINARY" >&2; exit 64; }
zip=$1
binary=$2
here=$(cd "$(dirname "$0")" && pwd)
limit=1048576
faults=()

size=$(stat -c %s "$zip")
[ "$size" -le "$limit" ] || faults+=("$size bytes, more than the limit of $limit")

# Modes as zipinfo shows them, names in the zip's own order.
expected="drwxr-xr-x META-INF/
drwxr-xr-x META-INF/com/
drwxr-xr-x META-INF/com/google/
drwxr-xr-x META-INF/com/google/android/
-rwxr-xr-x META-INF/com/google/android/update-binary
-rw-r--r-- META-INF/com/google/android/updater-script
-rw-r--r-- module.prop
-rw-r--r-- customize.sh
-rw-r--r-- action.sh
drwxr-xr-x system/
drwxr-xr-x system/bin/
-rwxr-xr-x system/bin/slxhelper
drwxr-xr-x webroot/
-rw-r--r-- webroot/index.html
-rw-r--r-- webroot/style.css
-rw-r--r-- webroot/main.js
-rw-r--r-- webroot/dom.js
-rw-r--r-- webroot/model.js
-rw-r--r-- webroot/wording.js
-rw-r--r-- webroot/rows.js
-rw-r--r-- webroot/view.js
-rw-r--r-- webroot/search.js
-rw-r--r-- webroot/edit.js
-rw-r--r-- webroot/load.js
-rw-r--r-- webroot/labels.js
-rw-r--r-- webroot/save.js
-rw-r--r-- webroot/run.js
-rw-r--r-- webroot/exits.js
-rw-r--r-- webroot/texts.js
-rw-r--r-- webroot/bridge.js
-rw-r--r-- webroot/device.js
-rw-r--r-- webroot/shell.js
-rw-r--r-- webroot/pager.js
-rw-r--r-- webroot/quote.js"
actual=$(zipinfo -l "$zip" | awk 'NR > 2 && $1 ~ /^[-d]/ { print $1, $NF }')
[ "$actual" = "$expected" ] || faults+=("entries or modes differ:"$'\n'"$(diff <(echo "$expected") <(echo "$actual") || true)")

unzip -p "$zip" system/bin/slxhelper | cmp -s - "$binary" ||
  faults+=("system/bin/slxhelper is not $binary")
# The page and the action button as they are in module/: a page file that
# the zip leaves out would break the page on the phone.
for file in action.sh $(cd "$here" && find webroot -type f | sort); do
  unzip -p "$zip" "$file" 2>/dev/null | cmp -s - "$here/$file" || faults+=("$file is not module/$file")
done
[ "$(unzip -p "$zip" META-INF/com/google/android/updater-script)" = "#MAGISK" ] ||
  faults+=("updater-script isn't #MAGISK")

# module.prop: these keys once each, in this order, one line each, LF only.
prop=$(unzip -p "$zip" module.prop)
keys=$(cut -d= -f1 <<<"$prop" | tr '\n' ' ')
[ "$keys" = "id name version versionCode author description " ] || faults+=("module.prop keys: $keys")
[[ "$prop" != *$'\r'* ]] || faults+=("module.prop has a carriage return")
value() { sed -n "s/^$1=//p" <<<"$prop"; }
[[ "$(value id)" =~ ^[a-zA-Z][a-zA-Z0-9._-]+$ ]] || faults+=("id \"$(value id)\" isn't a module id")
[ "$(value id)" = slxhelper ] || faults+=("id is \"$(value id)\", not slxhelper: the paths in customize.sh and the README name it")
[[ "$(value versionCode)" =~ ^[0-9]+$ ]] || faults+=("versionCode \"$(value versionCode)\" isn't an integer")
[ -n "$(value description)" ] || faults+=("no description")
banner="$(value name) $(value version) by $(value author)"
grep -aqF "$banner" "$binary" || faults+=("the binary doesn't print the banner \"$banner\" that module.prop makes")

if [ ${#faults[@]} -gt 0 ]; then
  for fault in "${faults[@]}"; do echo "$zip: $fault" >&2; done
  exit 1
fi
echo "$zip: $(grep -c . <<<"$actual") entries in order, module.prop $(value version) ($(value versionCode)), the release binary, action.sh and the page as in module/, $size bytes (limit $limit)"
