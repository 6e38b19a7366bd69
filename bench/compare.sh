#!/usr/bin/env bash
# Whole runs of W1 and W2: the plain loop and the fast superposition of the
# same binary side by side, outputs compared byte for byte on every run, the
# times, their ratio, the fixed cost of a run and peak memory, each line with
# the host's load average when it was measured. Builds nothing.
#
#   bench/compare.sh [drawdown] [make_workload]
#     drawdown       default build/release/drawdown
#     make_workload  default: bench/make_workload next to drawdown
#   RUNS=n           runs of each fast configuration (default 11)
#   PLAIN_RUNS=n     runs of the plain loop for each line (default 3; about 6 s each),
#                    each followed by its share of the fast runs
#   THREADS="1 2 15" thread counts for the fast runs (default: 1, 2 and all)
#   BUSY=n           busy processes competing with the last thread count (default 4; 0: none)
#   LANES="avx2"     lane sets of the fast runs (default: every set the program takes here)
#
# The program reads DRAWDOWN_ENGINE=plain to take the plain loop of DIST and
# DRAWDN, DRAWDOWN_THREADS=n for the number of threads of the fast one and
# DRAWDOWN_LANES=set for its lane set; it refuses a set the processor lacks.
# Times are medians and bests of the program's process alone, as a user
# starts it; the machine may be shared, so read them with the load beside.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
exe=$(realpath "${1:-$here/build/release/drawdown}")
gen=$(realpath "${2:-$(dirname "$exe")/bench/make_workload}")
runs=${RUNS:-11}
plain_runs=${PLAIN_RUNS:-3}
threads=${THREADS:-$(printf "%s\n" 1 2 "$(nproc)" | sort -nu | tr "\n" " ")}
busy=${BUSY:-4}
timer=/usr/bin/time
for tool in "$exe" "$gen" "$timer"; do
  [ -x "$tool" ] || { echo "compare.sh: $tool is missing (build it first)" >&2; exit 2; }
done

scratch=$(mktemp -d)
busy_pids=()
stop_busy() {
  for pid in "${busy_pids[@]}"; do kill "$pid" 2> /dev/null || true; done
  for pid in "${busy_pids[@]}"; do wait "$pid" 2> /dev/null || true; done
  busy_pids=()
}
trap 'stop_busy; rm -rf "$scratch"' EXIT
"$gen" 1 > "$scratch/w1.txt"
"$gen" 2 > "$scratch/w2.txt"
cp "$here/examples/worked.txt" "$scratch/tiny.txt"

# run WORKLOAD LABEL ENV...: one run in a folder of its own; prints its
# seconds, and leaves the report, ARCFILE and console in $scratch/LABEL. Only
# the program runs in the timed subshell: no feeding process, no timer process.
run() {
  local w=$1 label=$2
  shift 2
  local dir="$scratch/$label"
  rm -rf "$dir" && mkdir -p "$dir" && cp "$scratch/$w.txt" "$dir/"
  local start=$EPOCHREALTIME
  (cd "$dir" && for v in "$@"; do export "${v?}"; done && exec "$exe" "$w.txt" "$w.out" \
    < /dev/null > "$dir/console" 2> "$dir/stderr")
  local end=$EPOCHREALTIME
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f\n", b - a }'
}

# same LABEL REFERENCE: whether a run left the reference run's bytes.
same() {
  local f
  for f in "$w.out" ARCFILE console stderr; do
    cmp -s "$scratch/$2/$f" "$scratch/$1/$f" || return 1
  done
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

# summary TIMES...: "best median" of the seconds given.
summary() {
  printf '%s\n' "$@" | sort -g | awk '{ t[NR] = $1 } END {
    m = (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2
    printf "%.4f %.4f", t[1], m }'
}

load() {
  cut -d' ' -f1-3 /proc/loadavg
}

start_busy() {
  local i
  for ((i = 0; i < busy; i++)); do
    (while :; do :; done) &
    busy_pids+=($!)
  done
}

# The lane sets the program takes on this processor, widest first.
if [ -z "${LANES:-}" ]; then
  LANES=""
  mkdir -p "$scratch/probe" && cp "$scratch/tiny.txt" "$scratch/probe/"
  for set in avx512 avx2 neon scalar; do
    if (cd "$scratch/probe" && DRAWDOWN_LANES=$set "$exe" tiny.txt tiny.out < /dev/null \
      > /dev/null 2>&1); then
      LANES+="$set "
    fi
  done
fi
cpu=$(grep -m1 -E '^(model name|Model)' /proc/cpuinfo | cut -d: -f2 | xargs || true)
echo "host: $(nproc) processors, ${cpu:-unknown processor}; lane sets: $LANES"
echo "load average at the start: $(load)"

# The fixed cost: a run of the worked example (3 by 2 nodes, one well) is
# start, input, summary, map, close and exit with next to no superposition.
times=()
for ((i = 0; i < runs; i++)); do times+=("$(run tiny tiny)"); done
read -r b med <<< "$(summary "${times[@]}")"
printf '\nfixed cost of a run (worked example): best %s s, median %s s, peak %s kB  [load %s]\n' \
  "$b" "$med" "$(peak tiny)" "$(load)"

printf '\n%-6s %-4s %-9s %8s %8s %8s %8s %8s %8s %8s %8s  %-5s %s\n' lanes work threads plain_s \
  best_s median_s best_x median_x paired_x plain_kB peak_kB same load
for lanes in $LANES; do
for w in w1 w2; do
  configs=()
  for n in $threads; do configs+=("$n"); done
  [ "$busy" -gt 0 ] && configs+=("${configs[-1]}+busy")
  for config in "${configs[@]}"; do
    n=${config%+busy}
    [ "$config" != "$n" ] && start_busy
    # Each plain run, then its share of the fast runs: a fast run's paired
    # ratio is over the plain run just before it, as the machine was then.
    plain=() times=() ratios=() ok=yes
    for ((i = 0; i < runs; i++)); do
      if ((i * plain_runs / runs >= ${#plain[@]})); then
        plain+=("$(run "$w" "$w-plain" DRAWDOWN_ENGINE=plain)")
      fi
      times+=("$(run "$w" "$w-fast" DRAWDOWN_THREADS="$n" DRAWDOWN_LANES="$lanes")")
      ratios+=("$(awk -v p="${plain[-1]}" -v t="${times[-1]}" 'BEGIN { printf "%.4f", p / t }')")
      same "$w-fast" "$w-plain" || ok=NO
    done
    read -r plain_best _ <<< "$(summary "${plain[@]}")"
    read -r b med <<< "$(summary "${times[@]}")"
    read -r _ paired <<< "$(summary "${ratios[@]}")"
    plain_kB=$(peak "$w" DRAWDOWN_ENGINE=plain)
    fast_kB=$(peak "$w" DRAWDOWN_THREADS="$n" DRAWDOWN_LANES="$lanes")
    l=$(load)
    [ "$config" != "$n" ] && stop_busy
    awk -v ls="$lanes" -v w="${w^^}" -v c="$config" -v p="$plain_best" -v b="$b" -v m="$med" \
      -v r="$paired" -v pk="$plain_kB" -v fk="$fast_kB" -v s="$ok" -v l="$l" 'BEGIN {
      printf "%-6s %-4s %-9s %8.3f %8.4f %8.4f %7.1fx %7.1fx %7.1fx %8d %8d  %-5s %s\n",
        ls, w, c, p, b, m, p / b, p / m, r, pk, fk, s, l }'
  done
done
done
echo
echo "ratios: the plain loop's best time over the engine's best and median times, measured side"
echo "by side; paired: the median over the fast runs of the plain run just before each over it;"
echo "+busy: with $busy busy processes competing; same: every engine run left the plain loop's"
echo "report, ARCFILE, console and standard error byte for byte."
