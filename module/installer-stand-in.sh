# What the root managers' installer gives a customize.sh that it sources:
# ui_print, abort, set_perm and MODPATH, then install_module, which sources
# the module's customize.sh. Run with BusyBox ash as root, ARCH (and KSU or
# APATCH, as a manager sets them) in the environment, once the module's
# files are in MODPATH. The last line says that the installer went on.
# module/customize_test.sh runs it in a sandbox, the phone lab
# (scripts/phone-lab.sh) on an arm64 kernel.
ui_print() { echo "$1"; }
abort() { ui_print "$1"; exit 1; }
# The context (5th argument) is left out: neither place has SELinux.
set_perm() {
  chown "$2:$3" "$1" || return 1
  chmod "$4" "$1" || return 1
}
MODPATH=/data/adb/modules_update/slxhelper
install_module() {
  . "$MODPATH/customize.sh"
}
install_module
echo "=the installer went on"
