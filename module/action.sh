#!/system/bin/sh
# Run by the root manager when the module's action button is tapped (Magisk
# 28.0 and newer, KernelSU, APatch), under BusyBox ash, as root; the manager
# shows what it prints. It freezes the blacklisted apps now with the
# module's own binary, found from this script's folder (Magisk runs
# "sh ./action.sh" in it, KernelSU and APatch run it by its full path), so
# that it works with or without a mount metamodule.
MODDIR=${0%/*}

# The fatal line and the option errors come on standard error, which not
# every manager shows: both go to the screen, in the order they came.
"$MODDIR/system/bin/slxhelper" -freeze 2>&1
status=$?
# What each status means is the page's to tell (webroot/exits.js); here
# only whether everything was done.
if [ "$status" -eq 0 ]; then
  echo "- Done: the blacklisted apps that are installed are frozen."
else
  echo "! Not everything was done (exit status $status): the lines above say why."
fi
exit $status
