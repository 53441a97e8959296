#!/system/bin/sh
# Run by the root manager when the module's action button is tapped (Magisk
# 28.0 and newer, KernelSU, APatch), under BusyBox ash, as root; the manager
# shows what it prints. It freezes the blacklisted apps now with the
# module's own binary, found from this script's folder (Magisk runs
# "sh ./action.sh" in it, KernelSU and APatch run it by its full path), so
# that it works with or without a mount metamodule.
MODDIR=${0%/*}

# Shows each line as it comes (on descriptor 3) and notes on the way what
# the run left undone; then prints the notes: an app found, a group left
# running, a system app refused (each 0 or 1).
show_and_note() {
  found=0 left=0 system=0
  while IFS= read -r line || [ -n "$line" ]; do
    printf '%s\n' "$line" >&3
    case $line in
      # An installed app's line: "<package> uid:<digits>".
      *" "*" uid:"* | *" uid:"*[!0-9]*) ;;
      *" uid:"[0-9]*) found=1 ;;
    esac
    case $line in
      *": busy in a binder call" | [a-z]*" /sys/fs/cgroup/"*"/cgroup.freeze: "*) left=1 ;;
      "thawed /sys/fs/cgroup/"*" waits for a file lock it holds") left=1 ;;
      "refusing to freeze system uid "*) system=1 ;;
    esac
  done
  echo "$found$left$system"
}

# The fatal line and the option errors come on standard error, which not
# every manager shows: both go to the screen, in the order they came, each
# line as the tool prints it. The tool's status comes back on descriptor 4,
# before the notes.
exec 3>&1
verdict=$({ {
"$MODDIR/system/bin/slxhelper" -freeze 2>&1
echo "$?" >&4
} | show_and_note; } 4>&1)
status=${verdict%%[!0-9]*}
notes=${verdict#*"
"}
# What each status means is the page's to tell (webroot/exits.js); here
# only whether everything was done. Status 0 also covers a run that found
# no blacklisted app installed, single groups left running (a group busy
# in a binder call, one whose cgroup.freeze couldn't be written, or one
# thawed again for a process waiting on its file lock), and system apps,
# which the tool never freezes.
if [ "$status" != 0 ]; then
  echo "! Not everything was done (exit status $status): the lines above say what."
else
  case $notes in
    0??) echo "- Done, but nothing was frozen: no app in the blacklist is installed (is the blacklist empty?)." ;;
    ?1?) echo "! Done, but some apps were left running: the lines above say which; tap the button again in a moment." ;;
    ??1) echo "- Done: the blacklisted apps that are installed are frozen, except the system apps, which are never frozen." ;;
    *) echo "- Done: the blacklisted apps that are installed are frozen." ;;
  esac
fi
exit "$status"
