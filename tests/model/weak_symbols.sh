#!/usr/bin/env bash
# weak_symbols.sh NM OBJECT...: fails when an object defines a weak or unique
# global symbol (nm types W, V, u), names every one, and fails too when it is
# given no object or cannot read one. DW.ref.* pass: the compiler's pointers
# to the exception personality routine, the same data in every object.
set -uo pipefail
nm=$1
shift
[ $# -gt 0 ] || { echo "no object given" >&2; exit 2; }
status=0
for object in "$@"; do
  symbols=$("$nm" --defined-only -C "$object") || { echo "cannot read $object" >&2; exit 2; }
  weak=$(awk '$2 ~ /^[VWu]$/ && $3 !~ /^DW\.ref\./' <<< "$symbols")
  if [ -n "$weak" ]; then
    echo "$object defines weak symbols:"
    echo "$weak"
    status=1
  else
    echo "$object: $(wc -l <<< "$symbols") symbols, none weak"
  fi
done
exit $status
