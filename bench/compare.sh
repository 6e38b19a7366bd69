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

# run WORKLOAD LABEL ENV...: one run in a folder of its own; prints seconds and
# peak kilobytes, and leaves the report and ARCFILE in $scratch/LABEL.
run() {
  local w=$1 label=$2
  shift 2
  local dir="$scratch/$label"
  rm -rf "$dir" && mkdir -p "$dir" && cp "$scratch/$w.txt" "$dir/"
  local start=$EPOCHREALTIME
  # The names go on the command line, so that no feeding process is timed.
  (cd "$dir" && env "$@" "$timer" -f %M -o "$dir/peak" "$exe" "$w.txt" "$w.out" < /dev/null \
    > "$dir/console" 2> "$dir/stderr")
  local end=$EPOCHREALTIME
  printf '%s %s\n' "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }')" \
    "$(tail -n 1 "$dir/peak")"
}

# summary TIMES...: best and median of the seconds given.
summary() {
  printf '%s\n' "$@" | sort -g | awk '{ t[NR] = $1 } END {
    m = (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2
    printf "%9.4f %9.4f", t[1], m }'
}

declare -A best
printf '%-4s %-6s %7s %4s %9s %9s %9s  %s\n' workload engine threads runs best_s median_s peak_kB \
  "same report and ARCFILE"
for w in w1 w2; do
  times=() peak=0
  for ((i = 0; i < plain_runs; i++)); do
    read -r t m < <(run "$w" "$w-plain" DRAWDOWN_ENGINE=plain)
    times+=("$t")
    ((m > peak)) && peak=$m
  done
  read -r b med <<< "$(summary "${times[@]}")"
  best[$w-plain]=$b
  printf '%-8s %-6s %7s %4d %9s %9s %9d  %s\n' "${w^^}" plain 1 "$plain_runs" "$b" "$med" "$peak" -
  for n in $threads; do
    times=() peak=0 same=yes
    for ((i = 0; i < runs; i++)); do
      read -r t m < <(run "$w" "$w-fast" DRAWDOWN_THREADS="$n")
      times+=("$t")
      ((m > peak)) && peak=$m
      for f in "$w.out" ARCFILE console; do
        cmp -s "$scratch/$w-plain/$f" "$scratch/$w-fast/$f" || same="NO ($f differs)"
      done
    done
    read -r b med <<< "$(summary "${times[@]}")"
    best[$w-$n]=$b
    printf '%-8s %-6s %7d %4d %9s %9s %9d  %s\n' "${w^^}" fast "$n" "$runs" "$b" "$med" "$peak" \
      "$same"
  done
done

echo
echo "speed-up of the whole run over the plain loop (best times):"
for n in $threads; do
  awk -v n="$n" -v p1="${best[w1-plain]}" -v f1="${best[w1-$n]}" -v p2="${best[w2-plain]}" \
    -v f2="${best[w2-$n]}" 'BEGIN {
      r1 = p1 / f1; r2 = p2 / f2
      printf "  %3d threads: W1 %7.1fx   W2 %7.1fx   W2/W1 %5.2f\n", n, r1, r2, r2 / r1 }'
done
