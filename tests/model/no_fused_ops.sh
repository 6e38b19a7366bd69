#!/usr/bin/env bash
# no_fused_ops.sh OBJDUMP OBJECT...: fails when an aarch64 object holds a
# fused multiply-add or -subtract (fmla, fmls, fmadd, fmsub, fnmadd, fnmsub),
# which rounds once where the arithmetic rounds twice, and names each; fails
# too when it is given no object or cannot read one.
set -uo pipefail
objdump=$1
shift
[ $# -gt 0 ] || { echo "no object given" >&2; exit 2; }
status=0
for object in "$@"; do
  code=$("$objdump" -d --no-show-raw-insn "$object") || { echo "cannot read $object" >&2; exit 2; }
  fused=$(grep -E $'\t(fml[as]|fn?m(add|sub))\t' <<< "$code")
  if [ -n "$fused" ]; then
    echo "$object holds $(wc -l <<< "$fused") fused operations:"
    head -20 <<< "$fused"
    status=1
  else
    echo "$object: $(grep -c $'\t' <<< "$code") instructions, none fused"
  fi
done
exit $status
