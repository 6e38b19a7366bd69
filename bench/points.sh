#!/usr/bin/env bash
# Whole runs of W1 (300 by 300 nodes, 999 wells, 365 days) without and with
# 1,000 observation points at 100 times (10^8 point-well pairs, about as many
# as the grid's 9 * 10^7 node-well pairs): best and median wall times, and
# the cost per pair of each part. Builds nothing.
#
#   bench/points.sh [drawdown]      default build/release/drawdown
#   RUNS=n                          runs of each (default 5)
#   DRAWDOWN_THREADS=n              threads of the grid and of the points
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
exe=$(realpath "${1:-$here/build/release/drawdown}")
bin=$(dirname "$exe")/bench
runs=${RUNS:-5}
for tool in "$exe" "$bin/make_workload" "$bin/make_points"; do
  [ -x "$tool" ] || { echo "points.sh: $tool is missing (build it first)" >&2; exit 2; }
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$bin/make_workload" 1 > "$scratch/w1.txt"
"$bin/make_points" 1000 > "$scratch/points.csv"

# run ARGS...: seconds of one whole run in $scratch.
run() {
  local start=$EPOCHREALTIME
  (cd "$scratch" && exec "$exe" -q "$@" w1.txt w1.out < /dev/null > /dev/null 2> "$scratch/stderr")
  local end=$EPOCHREALTIME
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f\n", b - a }'
}

summary() {
  printf '%s\n' "$@" | sort -g | awk '{ t[NR] = $1 } END {
    m = (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2
    printf "%s %s", t[1], m }'
}

grid=() points=()
for ((i = 0; i < runs; i++)); do
  grid+=("$(run)")
  points+=("$(run --points points.csv --times 0.365:365:100 --table table.csv)")
done
[ "$(wc -l < "$scratch/table.csv")" -eq 100001 ] || { echo "points.sh: short table" >&2; exit 1; }
read -r gb gm <<< "$(summary "${grid[@]}")"
read -r pb pm <<< "$(summary "${points[@]}")"
awk -v gb="$gb" -v gm="$gm" -v pb="$pb" -v pm="$pm" -v n="$runs" 'BEGIN {
  printf "%-34s %9s %9s\n", "whole run (" n " runs)", "best_s", "median_s"
  printf "%-34s %9.4f %9.4f\n", "W1 grid alone", gb, gm
  printf "%-34s %9.4f %9.4f\n", "W1 grid + 1000 points x 100 times", pb, pm
  printf "\nper pair (median): grid %.2f ns (9.0e7 pairs), points %.2f ns (9.99e7 pairs)\n",
    gm / 8.991e7 * 1e9, (pm - gm) / 9.99e7 * 1e9 }'
