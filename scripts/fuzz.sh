#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each one for SECONDS seconds (default
# 60), starting from its seed corpus in fuzz/corpus/<target>, which is replayed
# whole every time. Any finding fails the script; the input that caused it is
# left in build-fuzz/findings/<target>/ and should be added to the corpus as a
# regression case once the cause is mended.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(json_record options package_list)

"$root/scripts/setup.sh" clang libclang-rt-14-dev
build="$root/build-fuzz"
cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DBUILD_TESTING=OFF -DSLX_BUILD_FUZZERS=ON -DSLX_WERROR=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]/#/fuzz_}"

status=0
for target in "${targets[@]}"; do
  # New inputs go to a scratch corpus; the seeds in the repository stay as they are.
  work="$build/corpus/$target"
  findings="$build/findings/$target"
  mkdir -p "$work" "$findings"
  extra=()
  # Long lines are made by the input's repeat marks, so short inputs suffice.
  [ "$target" = json_record ] && extra+=(-max_len=4096)
  echo "== fuzz_$target for ${seconds}s"
  if ! "$build/fuzz/fuzz_$target" "$work" "$root/fuzz/corpus/$target" -max_total_time="$seconds" \
      -timeout=20 -rss_limit_mb=2048 -artifact_prefix="$findings/" -print_final_stats=1 "${extra[@]}" \
      >"$build/fuzz_$target.log" 2>&1; then
    echo "fuzz_$target found a fault; its report:" >&2
    tail -n 60 "$build/fuzz_$target.log" >&2
    status=1
  else
    grep -E '^stat::number_of_executed_units|^#[0-9]+ +DONE' "$build/fuzz_$target.log" || true
  fi
done
exit $status
