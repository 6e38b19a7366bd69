#!/usr/bin/env bash
# Writes the expected files of new golden cases from the program as it is:
#   tests/golden/record.sh [--program PATH] CASE...
# Each CASE folder holds "input" and "answers" (and optionally "args", one
# argument a line, "env", one NAME=value a line, and "inputs/", files copied
# beside the input). The run happens in a fresh folder, as
# tests/driver/golden_test.cpp runs it; every file it writes beyond the report
# and ARCFILE goes to "outputs/". Read every file it writes before committing
# it, since from then on the test trusts it.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
program="$here/../../build/dev/drawdown"
if [ "${1:-}" = "--program" ]; then
  program=$2
  shift 2
fi
program=$(realpath "$program")

for case in "$@"; do
  case=$(realpath "$case")
  run=$(mktemp -d)
  cp "$case/input" "$run/input"
  if [ -d "$case/inputs" ]; then cp "$case/inputs/"* "$run/"; fi
  args=()
  if [ -f "$case/args" ]; then mapfile -t args <"$case/args"; fi
  env_list=()
  if [ -f "$case/env" ]; then mapfile -t env_list <"$case/env"; fi
  status=0
  (cd "$run" && env "${env_list[@]}" "$program" "${args[@]}" <"$case/answers" \
    >"$run/.console" 2>"$run/.stderr") || status=$?
  folder=$(cd "$run" && pwd -P)
  echo "$status" >"$case/status"
  cp "$run/.console" "$case/console"
  # Up to the traceback, whose code addresses and lines change with the build;
  # the run's folder becomes "<folder>".
  sed -n '/^Image /q;p' "$run/.stderr" | sed "s|$folder|<folder>|g" >"$case/stderr"
  for output in report ARCFILE; do
    rm -f "$case/$output"
    if [ -e "$run/$output" ]; then cp "$run/$output" "$case/$output"; fi
  done
  rm -rf "$case/outputs"
  for file in "$run"/*; do
    name=$(basename "$file")
    case $name in
      input | report | ARCFILE) continue ;;
    esac
    if [ -e "$case/inputs/$name" ]; then continue; fi
    mkdir -p "$case/outputs"
    cp "$file" "$case/outputs/$name"
  done
  cmp -s "$run/input" "$case/input" || echo "$case: the run changed its input" >&2
  rm -rf "$run"
  echo "$(basename "$case"): status $status"
done
