#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for the given number of seconds
# (default 60). Exits non-zero on any finding: a crash, a failed check, a leak,
# a timeout or running out of memory.
#
#   bash fuzz/run.sh [SECONDS]
#
# FUZZ_JOBS=N runs N jobs per target (default 1); FUZZ_PRODUCT_WERROR=OFF lets
# a warning that only clang gives in the product's own code through.
#
# New corpus entries go to build/fuzz/corpus, never into fuzz/corpus; findings
# are left in build/fuzz/findings. Reproduce one with
#   build/fuzz/fuzz_<target> build/fuzz/findings/<target>-<file>
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

seconds=${1:-60}
jobs=${FUZZ_JOBS:-1}
build=$root/build/fuzz

# clang with libFuzzer; Debian's clang-14 needs libclang-rt-14-dev for it.
has_fuzzer() {
  local scratch ok=0
  scratch=$(mktemp -d)
  printf 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }\n' \
    >"$scratch/probe.cpp"
  "$1" -fsanitize=fuzzer,address,undefined "$scratch/probe.cpp" -o "$scratch/probe" \
    >/dev/null 2>&1 || ok=1
  rm -rf "$scratch"
  return $ok
}
cxx=${FUZZ_CXX:-}
if [ -z "$cxx" ]; then
  for candidate in clang++-14 clang++; do
    if command -v "$candidate" >/dev/null 2>&1; then
      cxx=$candidate
      break
    fi
  done
fi
if [ -z "$cxx" ] || ! has_fuzzer "$cxx"; then
  echo "== installing clang-14 and libclang-rt-14-dev"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq clang-14 libclang-rt-14-dev >/dev/null
  cxx=clang++-14
  if ! has_fuzzer "$cxx"; then
    echo "fuzz: $cxx cannot link libFuzzer" >&2
    exit 1
  fi
fi

echo "== fuzz build ($cxx)"
cmake -S fuzz -B "$build" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=Fuzz \
  -DFUZZ_PRODUCT_WERROR="${FUZZ_PRODUCT_WERROR:-ON}" >/dev/null
if ! cmake --build "$build" -j "$(nproc)" --target fuzz_read fuzz_run >"$build/build.log" 2>&1; then
  cat "$build/build.log" >&2
  exit 1
fi

# Target and its largest input in bytes. The reader's first byte can stretch a
# line to a megabyte, so small inputs reach long values; 8 KB holds the lines
# of 1,001 wells.
targets=("read 4096" "run 8192")

findings=$build/findings
work=$build/work
rm -rf "$findings" "$work"
mkdir -p "$findings" "$work"
failed=0
for entry in "${targets[@]}"; do
  read -r name max_len <<<"$entry"
  corpus=$build/corpus/$name
  mkdir -p "$corpus"
  echo "== fuzz $name for ${seconds}s"
  # The first folder receives new entries; the seeds in the repository are
  # only read. Jobs write their logs to the working folder.
  status=0
  (cd "$work" && "$build/fuzz_$name" "$corpus" "$root/fuzz/corpus/$name" \
    -dict="$root/fuzz/values.dict" -max_len="$max_len" -max_total_time="$seconds" \
    -timeout=10 -rss_limit_mb=2048 -entropic_scale_per_exec_time=1 -print_final_stats=1 \
    -artifact_prefix="$findings/$name-" -jobs="$jobs" -workers="$jobs" \
    >"$work/$name.log" 2>&1) || status=$?
  # The jobs' own logs: their last lines, and all of any report of a finding.
  for log in "$work"/fuzz-*.log; do
    [ -e "$log" ] || continue
    if grep -q -E 'ERROR|run_fuzz:|read_fuzz:|Test unit written' "$log"; then
      grep -v -E '^#[0-9]+[[:space:]]+(NEW|REDUCE|pulse)' "$log" | tail -n 80
    else
      grep -E '^#[0-9]+[[:space:]]+DONE|^stat::(number_of_executed_units|average_exec_per_sec)' "$log"
    fi
    mv "$log" "$work/$name-$(basename "$log")"
  done
  if [ "$status" -ne 0 ]; then
    echo "fuzz: $name ended with status $status" >&2
    tail -n 20 "$work/$name.log" >&2
    failed=1
  fi
done

if compgen -G "$findings/*" >/dev/null; then
  echo "fuzz: findings:" >&2
  ls -l "$findings" >&2
  failed=1
fi
exit $failed
