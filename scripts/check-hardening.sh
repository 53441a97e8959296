#!/usr/bin/env bash
# Reads a release binary's headers and fails unless they show the hardening a
# program run as root should have: position independent (type DYN, so its
# code is loaded at a random address), relocations made read-only after start
# (a GNU_RELRO segment, and BIND_NOW where there is a dynamic section), no
# relocations in the code, and a stack that can't be executed.
#
#   check-hardening.sh BINARY
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 BINARY" >&2; exit 64; }
binary=$1
headers=$(LC_ALL=C readelf -hlW "$binary")
dynamic=$(LC_ALL=C readelf -dW "$binary")
faults=()

grep -Eq '^ *Type: +DYN ' <<<"$headers" || faults+=("not position independent: $(grep -E '^ *Type:' <<<"$headers" | tr -s " " | sed 's/^ //')")
grep -Eq '^ *GNU_RELRO ' <<<"$headers" || faults+=("no GNU_RELRO segment")
if grep -Eq '^ *DYNAMIC ' <<<"$headers"; then
  grep -Eq '\(BIND_NOW\)|\(FLAGS\).*NOW|\(FLAGS_1\).*NOW' <<<"$dynamic" || faults+=("no BIND_NOW in the dynamic section")
  grep -Eq '\(TEXTREL\)|\(FLAGS\).*TEXTREL' <<<"$dynamic" && faults+=("relocations in the code (TEXTREL)")
fi
# The segment's flags are the last but one field: RW, or RWE when executable.
stack=$(awk '$1 == "GNU_STACK" { print $(NF - 1) }' <<<"$headers")
case "$stack" in
  "") faults+=("no GNU_STACK segment (the stack would be executable)") ;;
  *E*) faults+=("executable stack (GNU_STACK $stack)") ;;
esac

if [ ${#faults[@]} -gt 0 ]; then
  printf '%s: %s\n' "$binary" "${faults[@]}" >&2
  exit 1
fi
echo "$binary: DYN, GNU_RELRO, $(grep -Eq '^ *DYNAMIC ' <<<"$headers" && echo "BIND_NOW, no TEXTREL, ")stack not executable"
