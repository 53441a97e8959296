#!/usr/bin/env bash
# Installs what the page tests need (scripts/setup.sh --page: Debian's
# chromium, and the test packages by npm ci from module/webroot-tests/'s
# lock file), builds slxhelper and runs the tests of the module's page
# (module/webroot-tests/run.sh), which scripts/test.sh runs with the others
# through CTest (label page).
#
#   test-page.sh [--screenshots]
#
#   --screenshots   the page's screenshots go to docs/ (page-light.png,
#                   page-dark.png, and in Chinese page-light-zh.png,
#                   page-dark-zh.png), which the README shows, instead of
#                   the build folder
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" --page
cmake -S "$root" -B "$root/build" -DSLX_WERROR=ON >/dev/null
cmake --build "$root/build" --target slxhelper -j"$(nproc)" >/dev/null
if [ "${1:-}" = --screenshots ]; then export SLX_PAGE_SCREENSHOTS="$root/docs"; fi
status=0
SLXHELPER_BINARY="$root/build/slxhelper" bash "$root/module/webroot-tests/run.sh" || status=$?
if [ "$status" = 77 ]; then
  echo "the page tests were skipped, though scripts/setup.sh --page ran" >&2
  exit 1
fi
exit "$status"
