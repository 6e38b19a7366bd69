#!/usr/bin/env bash
# Instructions of a whole run of W1 (or W2) before the engine starts, counted
# by callgrind up to the moment the job is handed to the threads, and their
# share by part: reading the input, the files, the sources, the engine's set-up.
# Instruction counts repeat run by run, where times on a shared host do not.
# Builds nothing.
#
#   bench/start.sh [drawdown] [make_workload]
#     drawdown       default build/release/drawdown
#     make_workload  default: bench/make_workload next to drawdown
#   WORKLOAD=1|2     default 1;  WELLS=n  default 999
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
exe=$(realpath "${1:-$here/build/release/drawdown}")
gen=$(realpath "${2:-$(dirname "$exe")/bench/make_workload}")
workload=${WORKLOAD:-1}
wells=${WELLS:-999}
for tool in "$exe" "$gen" valgrind callgrind_annotate; do
  command -v "$tool" > /dev/null || { echo "start.sh: $tool is missing" >&2; exit 2; }
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$gen" "$workload" "$wells" > "$scratch/w.txt"
(cd "$scratch" && valgrind --tool=callgrind --dump-before='model::pool::run*' \
  --callgrind-out-file="$scratch/cg" "$exe" -q w.txt w.out < /dev/null > /dev/null 2>&1)
start="$scratch/cg.1"
[ -f "$start" ] || { echo "start.sh: the run never reached the engine" >&2; exit 1; }

total=$(awk '/^totals:/ { print $2 }' "$start")
# The inclusive count of the named function: its largest entry, as a build
# with debugging information lists the inlined parts of a function apart.
part() {
  callgrind_annotate --inclusive=yes --threshold=100 "$start" 2> /dev/null |
    awk -v pat="$1" 'index($0, pat) { gsub(",", "", $1); if ($1 + 0 > n) n = $1 + 0 }
                     END { print n + 0 }'
}
read_ints=$(part 'textio::read_integer(')
read_reals=$(part 'textio::read_real(')
files=$(part 'textio::connect(')
sources=$(part 'model::sources_of(')
engine=$(part 'model::engine_superpose(')

printf 'W%s, %s wells: %s instructions before the engine starts\n' "$workload" "$wells" "$total"
printf '  %-34s %10s\n' "reading the input" $((read_ints + read_reals)) \
  "connecting the files" "$files" "the sources" "$sources" \
  "the engine's set-up" "$engine" \
  "the rest" $((total - read_ints - read_reals - files - sources - engine))
