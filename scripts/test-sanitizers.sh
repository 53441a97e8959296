#!/usr/bin/env bash
# Builds the tool and every unit and end-to-end test with AddressSanitizer and
# UndefinedBehaviorSanitizer (GCC) in build-asan and runs them all, and the
# module's tests (the page's run in the GCC build alone); the end-to-end
# tests run the sanitized slxhelper in the sandbox. Any finding ends the
# program that made it with status 86 and a report on standard error, which
# fails its test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
build="$root/build-asan"
cmake -S "$root" -B "$build" -DBUILD_TESTING=ON -DSLX_SANITIZE=ON -DSLX_WERROR=ON >/dev/null
cmake --build "$build" -j"$(nproc)"

# scripts/sandbox.sh hands these on to the tool inside the sandbox.
export ASAN_OPTIONS=exitcode=86:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:exitcode=86
export LSAN_OPTIONS=exitcode=86
# The page tests drive the tool as the GCC build's run does; they run there alone.
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" -LE page
