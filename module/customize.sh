# Sourced by the root manager's module installer (Magisk, KernelSU, APatch)
# once it has unpacked the module into $MODPATH and given it the default
# permissions. It runs in BusyBox ash, as root, in init's mount namespace,
# with the installer's ui_print, abort and set_perm. It must not exit: the
# installer finishes the installation after it. Its names start with slx_ so
# that they can't clash with the installer's own.

slx_binary=$MODPATH/system/bin/slxhelper
slx_installed=/data/adb/modules/slxhelper/system/bin/slxhelper
slx_folder=/sdcard/Android/slxhelper
slx_blacklist=$slx_folder/blacklist.json

# The binary is built for 64-bit Arm alone; anywhere else it could never run.
if [ -n "$ARCH" ] && [ "$ARCH" != arm64 ]; then
  abort "! slxhelper runs only on 64-bit Arm (arm64); this device is $ARCH"
fi
[ -f "$slx_binary" ] || abort "! the module holds no system/bin/slxhelper"

# Root's, group shell (2000), 0755: the managers' default for system/bin too,
# set here all the same so that the mode never depends on that default.
set_perm "$slx_binary" 0 2000 0755 || abort "! can't set the owner and mode of $slx_binary"

# The module's page does its device work through the same binary started as
# slxhelper-page: a link beside it, relative, so that it holds wherever the
# module's system/ ends up (the module's folder, or /system/bin).
slx_page=$MODPATH/system/bin/slxhelper-page
ln -sf slxhelper "$slx_page" || abort "! can't make the link $slx_page"

slx_blacklist_elsewhere() {
  ui_print "! $1: the blacklist was not created."
  ui_print "  After the reboot put it at $slx_blacklist yourself,"
  ui_print "  e.g. {\"blacklist\":[\"com.example.chat\"]}"
}

# The blacklist is the user's, on shared storage: it is created only where
# there is none, never changed, and never a reason to fail the installation.
# The installer runs as root, so nothing here may follow a link that someone
# planted: a link counts as something that is there, the folder is made
# with mkdir (which doesn't follow one) and the file is opened with
# noclobber, which creates it exclusively.
slx_make_blacklist() {
  if [ -e "$slx_blacklist" ] || [ -L "$slx_blacklist" ]; then
    ui_print "- The blacklist $slx_blacklist is there already; left as it is"
    return 0
  fi
  # Shared storage is often not mounted where the installer runs.
  if [ ! -d /sdcard/Android ]; then
    slx_blacklist_elsewhere "/sdcard/Android can't be reached while installing"
    return 0
  fi
  if [ -L "$slx_folder" ]; then
    slx_blacklist_elsewhere "$slx_folder is a symbolic link; left alone"
    return 0
  fi
  if [ ! -d "$slx_folder" ] && ! mkdir "$slx_folder" 2>/dev/null; then
    slx_blacklist_elsewhere "can't create the folder $slx_folder"
    return 0
  fi
  if ! (set -C; printf '%s\n' '{"blacklist":[]}' >"$slx_blacklist") 2>/dev/null; then
    slx_blacklist_elsewhere "can't create $slx_blacklist"
    return 0
  fi
  ui_print "- Created $slx_blacklist with an empty list;"
  ui_print "  add the package names of the apps to freeze there"
}
slx_make_blacklist

# Magisk merges the module's system/ into /system. KernelSU and APatch do so
# only through a metamodule with a mount handler (metamount.sh), which is
# reached through the /data/adb/metamodule link; without one, system/ isn't
# mounted and the binary runs from the module's folder by its full path.
slx_on_path=true
if [ "$KSU" = true ] || [ "$APATCH" = true ]; then
  if [ ! -f /data/adb/metamodule/metamount.sh ] || [ -e /data/adb/metamodule/disable ] ||
    [ -e /data/adb/metamodule/remove ]; then
    slx_on_path=false
  fi
fi
if [ "$slx_on_path" = true ]; then
  ui_print "- After the reboot slxhelper is on the PATH: su -c 'slxhelper -freeze'"
else
  ui_print "- No mount metamodule is active, so after the reboot the command is at"
  ui_print "  $slx_installed (on the PATH only with one, e.g. meta-overlayfs)"
fi
unset slx_binary slx_page slx_installed slx_folder slx_blacklist slx_on_path
unset -f slx_blacklist_elsewhere slx_make_blacklist
