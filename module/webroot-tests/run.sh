#!/usr/bin/env bash
# Runs the tests of the module's page: its modules under Node, against the
# tool too, and the page itself in Debian's Chromium, driving the tool on the
# sample device in the sandbox (harness.mjs). Exits with 77 (skipped), saying
# why, where Node, the test packages, Chromium, bwrap, BusyBox or the binary
# is missing; scripts/setup.sh --page installs them.
#
#   SLXHELPER_BINARY       the binary (default: build/slxhelper)
#   SLX_PAGE_SCREENSHOTS   the folder for the page's screenshots (default:
#                          build/page-screenshots)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
binary=${SLXHELPER_BINARY:-$root/build/slxhelper}

skip() { echo "skipped: $*"; exit 77; }
command -v node >/dev/null || skip "node isn't installed (Node.js 20 or newer)"
[ -f "$here/node_modules/playwright-core/package.json" ] ||
  skip "the test packages aren't installed (scripts/setup.sh --page runs npm ci in module/webroot-tests)"
[ -x "${SLX_CHROMIUM:-/usr/bin/chromium}" ] || skip "Chromium isn't installed (scripts/setup.sh --page installs Debian's chromium)"
command -v busybox >/dev/null || skip "busybox isn't installed (scripts/setup.sh installs it)"
command -v bwrap >/dev/null || skip "bwrap isn't installed (scripts/setup.sh installs bubblewrap)"
[ -x "$binary" ] || skip "no slxhelper binary at $binary (build it, or name one in SLXHELPER_BINARY)"

cd "$here" && exec node --test --test-concurrency=1 ./*.test.mjs
