#!/usr/bin/env bash
# Records the expected files of the golden cases that hold outputs beyond the
# report and ARCFILE (the SVG map, the table, the hydrograph, the .prj), all of
# them or those named, then runs each once more on the plain loop and refuses
# a case whose files differ there:
#   tests/golden/record-outputs.sh [--program PATH] [CASE...]
# Read the files it changes (git diff) before committing them.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
program="$here/../../build/dev/drawdown"
if [ "${1:-}" = "--program" ]; then
  program=$2
  shift 2
fi
program=$(realpath "$program")

cases=("$@")
if [ ${#cases[@]} -eq 0 ]; then
  for folder in "$here"/*/; do
    if [ -d "$folder/outputs" ]; then cases+=("${folder%/}"); fi
  done
fi

"$here/record.sh" --program "$program" "${cases[@]}"

# The plain loop must give the same bytes: record it apart and compare.
failed=0
for case in "${cases[@]}"; do
  case=$(realpath "$case")
  plain=$(mktemp -d)
  cp -r "$case/." "$plain/"
  printf 'DRAWDOWN_ENGINE=plain\n' >>"$plain/env"
  "$here/record.sh" --program "$program" "$plain" >/dev/null
  for file in status console stderr report ARCFILE outputs; do
    if [ -e "$case/$file" ] && ! diff -r -q "$case/$file" "$plain/$file" >/dev/null; then
      echo "$(basename "$case"): $file differs on the plain loop" >&2
      failed=1
    fi
  done
  rm -rf "$plain"
done
exit $failed
