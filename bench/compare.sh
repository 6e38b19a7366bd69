#!/usr/bin/env bash
# Whole runs of W1 and W2: the plain loop and the fast superposition of the
# same binary side by side, outputs compared byte for byte, wall times, the
# speed-ups and peak memory. Builds nothing.
#
#   bench/compare.sh [drawdown] [make_workload]
#     drawdown       default build/release/drawdown
#     make_workload  default: bench/make_workload next to drawdown
#   RUNS=n           runs of each fast configuration (default 5)
#   PLAIN_RUNS=n     runs of the plain loop (default 2; about 6 s each)
#   THREADS="1 2 15" thread counts for the fast runs (default: 1, 2 and all)
#
# The program reads DRAWDOWN_ENGINE=plain to take the plain loop of DIST and
# DRAWDN, and DRAWDOWN_THREADS=n for the number of threads of the fast one.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
exe=$(realpath "${1:-$here/build/release/drawdown}")
gen=$(realpath "${2:-$(dirname "$exe")/bench/make_workload}")
runs=${RUNS:-5}
plain_runs=${PLAIN_RUNS:-2}
threads=${THREADS:-$(printf "%s\n" 1 2 "$(nproc)" | sort -nu | tr "\n" " ")}
timer=/usr/bin/time
for tool in "$exe" "$gen" "$timer"; do
  [ -x "$tool" ] || { echo "compare.sh: $tool is missing (build it first)" >&2; exit 2; }
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$gen" 1 > "$scratch/w1.txt"
"$gen" 2 > "$scratch/w2.txt"

# run WORKLOAD LABEL ENV...: one run in a folder of its own; prints its
# seconds, and leaves the report and ARCFILE in $scratch/LABEL. Only the
# program runs in the timed subshell: no feeding process, no timer process.
run() {
  local w=$1 label=$2
  shift 2
  local dir="$scratch/$label"
  rm -rf "$dir" && mkdir -p "$dir" && cp "$scratch/$w.txt" "$dir/"
  local start=$EPOCHREALTIME
  (cd "$dir" && export "$@" && exec "$exe" "$w.txt" "$w.out" < /dev/null > "$dir/console" \
    2> "$dir/stderr")
  local end=$EPOCHREALTIME
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f\n", b - a }'
}

# peak WORKLOAD ENV...: peak kilobytes of one more run, under the timer.
peak() {
  local w=$1
  shift
  local dir="$scratch/peak"
  rm -rf "$dir" && mkdir -p "$dir" && cp "$scratch/$w.txt" "$dir/"
  (cd "$dir" && env "$@" "$timer" -f %M -o "$dir/peak" "$exe" "$w.txt" "$w.out" < /dev/null \
    > /dev/null 2>&1)
  tail -n 1 "$dir/peak"
}

# summary TIMES...: best and median of the seconds given.
summary() {
  printf '%s\n' "$@" | sort -g | awk '{ t[NR] = $1 } END {
    m = (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2
    printf "%9.4f %9.4f", t[1], m }'
}

declare -A best median
printf '%-4s %-6s %7s %4s %9s %9s %9s  %s\n' workload engine threads runs best_s median_s peak_kB \
  "same report and ARCFILE"
for w in w1 w2; do
  times=()
  for ((i = 0; i < plain_runs; i++)); do
    times+=("$(run "$w" "$w-plain" DRAWDOWN_ENGINE=plain)")
  done
  read -r b med <<< "$(summary "${times[@]}")"
  best[$w-plain]=$b median[$w-plain]=$med
  printf '%-8s %-6s %7s %4d %9s %9s %9d  %s\n' "${w^^}" plain 1 "$plain_runs" "$b" "$med" \
    "$(peak "$w" DRAWDOWN_ENGINE=plain)" -
  for n in $threads; do
    times=() same=yes
    for ((i = 0; i < runs; i++)); do
      times+=("$(run "$w" "$w-fast" DRAWDOWN_THREADS="$n")")
      for f in "$w.out" ARCFILE console; do
        cmp -s "$scratch/$w-plain/$f" "$scratch/$w-fast/$f" || same="NO ($f differs)"
      done
    done
    read -r b med <<< "$(summary "${times[@]}")"
    best[$w-$n]=$b median[$w-$n]=$med
    printf '%-8s %-6s %7d %4d %9s %9s %9d  %s\n' "${w^^}" fast "$n" "$runs" "$b" "$med" \
      "$(peak "$w" DRAWDOWN_THREADS="$n")" "$same"
  done
done

for kind in best median; do
  echo
  echo "speed-up of the whole run over the plain loop ($kind times):"
  for n in $threads; do
    if [ "$kind" = best ]; then
      p1=${best[w1-plain]} f1=${best[w1-$n]} p2=${best[w2-plain]} f2=${best[w2-$n]}
    else
      p1=${median[w1-plain]} f1=${median[w1-$n]} p2=${median[w2-plain]} f2=${median[w2-$n]}
    fi
    awk -v n="$n" -v p1="$p1" -v f1="$f1" -v p2="$p2" -v f2="$f2" 'BEGIN {
      r1 = p1 / f1; r2 = p2 / f2
      printf "  %3d threads: W1 %7.1fx   W2 %7.1fx   W2/W1 %5.2f\n", n, r1, r2, r2 / r1 }'
  done
done
