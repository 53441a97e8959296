#!/usr/bin/env bash
# Measures the module's page with large lists in Debian's Chromium
# (module/webroot-tests/bench.mjs): the time until the list is shown, per
# search keystroke and per Remove, and the commands per opening, for 700
# installed apps with labels and for 100,000 blacklisted names. Prints a
# table for docs/benchmarks.md. Builds slxhelper first.
#
#   bench-page.sh [ROUNDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" --page
cmake -S "$root" -B "$root/build" >/dev/null
cmake --build "$root/build" --target slxhelper -j2 >/dev/null
cd "$root/module/webroot-tests"
SLXHELPER_BINARY="$root/build/slxhelper" exec node bench.mjs "${1:-5}"
