#!/system/bin/sh
# Run by the root manager when the module's action button is tapped (Magisk
# 28.0 and newer, KernelSU, APatch), under BusyBox ash, as root; the manager
# shows what it prints. It freezes the blacklisted apps now with the
# module's own binary, found from this script's folder (Magisk runs
# "sh ./action.sh" in it, KernelSU and APatch run it by its full path), so
# that it works with or without a mount metamodule.
MODDIR=${0%/*}

# The fatal line and the option errors come on standard error, which not
# every manager shows: both go to the screen, in the order they came. The
# output is kept to tell, in the last line, what the run left undone.
output=$(
"$MODDIR/system/bin/slxhelper" -freeze 2>&1
)
status=$?
[ -z "$output" ] || printf '%s\n' "$output"
# What each status means is the page's to tell (webroot/exits.js); here
# only whether everything was done. Status 0 also covers a run that found
# no blacklisted app installed, single groups left running (a group busy
# in a binder call, or one whose cgroup.freeze couldn't be written), and
# system apps, which the tool never freezes.
if [ "$status" -ne 0 ]; then
  echo "! Not everything was done (exit status $status): the lines above say what."
elif ! printf '%s\n' "$output" | grep -q '^[^ ]* uid:[0-9]*$'; then
  echo "- Done, but nothing was frozen: no app in the blacklist is installed (is the blacklist empty?)."
elif printf '%s\n' "$output" | grep -q -e ': busy in a binder call$' -e '^[a-z]* /sys/fs/cgroup/.*/cgroup\.freeze: '; then
  echo "! Done, but some apps were left running: the lines above say which; tap the button again in a moment."
elif printf '%s\n' "$output" | grep -q '^refusing to freeze system uid '; then
  echo "- Done: the blacklisted apps that are installed are frozen, except the system apps, which are never frozen."
else
  echo "- Done: the blacklisted apps that are installed are frozen."
fi
exit $status
