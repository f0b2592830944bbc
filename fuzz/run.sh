#!/usr/bin/env bash
# Builds the fuzz targets and runs each of them for SECONDS, all at once.
#
#   fuzz/run.sh [SECONDS] [TARGET ...]     (default 60; every target)
#
# The build (clang, libFuzzer, AddressSanitizer + UndefinedBehaviorSanitizer)
# goes to build-fuzz/ (FUZZ_BUILD to change it). First each target replays
# its inputs kept in fuzz/regressions/<target>/; then it fuzzes from the
# corpus it grew in earlier runs (build-fuzz/corpus/<target>/) and the seeds
# that fuzz/make_seeds.py writes afresh, with the dictionary
# fuzz/lorvex.dict. At most FUZZ_JOBS targets (default 8) run at a time.
#
# Prints one line per target: time, executions, coverage (cov, ft) and
# corpus size from libFuzzer's final stats. Exits 1 when any target crashed,
# leaked, ran out of time or memory, or had a sanitizer report, and prints
# the input to reproduce it with (build-fuzz/artifacts/<target>/) and the
# end of its log.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-60}
shift || true
build=${FUZZ_BUILD:-$root/build-fuzz}
jobs=${FUZZ_JOBS:-8}
cxx=${FUZZ_CXX:-clang++}

# Per-input limits: a run of one input that takes longer than this many
# seconds is a hang; memory in MiB.
timeout=10
rss=2560
declare -A max_len=(
  [codec]=2048 [compile]=4096 [config]=8192 [fields]=8192
  [find]=4096 [format]=2048 [pipeline]=16384
)

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for src in "$root"/fuzz/*_fuzz.cc; do
    name=$(basename "$src" _fuzz.cc)
    targets+=("$name")
  done
fi

echo "== building the fuzz targets in $build"
cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLORVEX_FUZZ=ON -DLORVEX_TESTS=OFF > /dev/null
cmake --build "$build" -j "$(nproc 2> /dev/null || echo 2)" > /dev/null

seeds=$build/seeds
rm -rf "$seeds"
if command -v python3 > /dev/null; then
  python3 "$root/fuzz/make_seeds.py" "$seeds" ${FUZZ_LOGS:+"$FUZZ_LOGS"} > /dev/null
else
  echo "no python3: fuzzing without seeds" >&2
fi

failed=0
report=()

# Replays the kept regression inputs of target $1; 1 when one fails.
replay() {
  local t=$1 bin=$build/fuzz/$1_fuzz dir=$root/fuzz/regressions/$1
  [ -d "$dir" ] || return 0
  local files=()
  while IFS= read -r -d '' f; do files+=("$f"); done \
    < <(find "$dir" -type f ! -name '*.md' -print0 | sort -z)
  [ ${#files[@]} -gt 0 ] || return 0
  local log=$build/logs/$t.replay.log
  if ! "$bin" -timeout=$timeout -rss_limit_mb=$rss "${files[@]}" > "$log" 2>&1; then
    echo "FAIL $t: a kept regression input fails again; log: $log"
    tail -n 30 "$log"
    return 1
  fi
  echo "$t: ${#files[@]} kept regression inputs pass"
}

# Fuzzes target $1 for $seconds; its status goes to $build/logs/$1.rc.
fuzz_one() {
  local t=$1 bin=$build/fuzz/$1_fuzz
  local corpus=$build/corpus/$t art=$build/artifacts/$t log=$build/logs/$t.log
  mkdir -p "$corpus" "$seeds/$t"
  rm -rf "$art" && mkdir -p "$art"
  local rc=0
  "$bin" -max_total_time="$seconds" -timeout=$timeout -rss_limit_mb=$rss \
    -max_len="${max_len[$t]:-4096}" -dict="$root/fuzz/lorvex.dict" \
    -artifact_prefix="$art/" -print_final_stats=1 \
    "$corpus" "$seeds/$t" > "$log" 2>&1 || rc=$?
  echo "$rc" > "$build/logs/$t.rc"
}

mkdir -p "$build/logs"
for t in "${targets[@]}"; do
  if [ ! -x "$build/fuzz/${t}_fuzz" ]; then
    echo "FAIL $t: no target $build/fuzz/${t}_fuzz"
    failed=1
    continue
  fi
  replay "$t" || failed=1
done

echo "== fuzzing ${targets[*]} for $seconds s each"
running=0
for t in "${targets[@]}"; do
  [ -x "$build/fuzz/${t}_fuzz" ] || continue
  rm -f "$build/logs/$t.rc"
  fuzz_one "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait || true

printf '%-10s %7s %12s %7s %8s %7s  %s\n' target seconds execs cov ft corpus result
for t in "${targets[@]}"; do
  [ -x "$build/fuzz/${t}_fuzz" ] || continue
  log=$build/logs/$t.log
  art=$build/artifacts/$t
  rc=$(cat "$build/logs/$t.rc" 2> /dev/null || echo missing)
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  time=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -n 1)
  stats=$(grep -E '^#[0-9]+.*cov: ' "$log" | tail -n 1 || true)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<< "$stats")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<< "$stats")
  corp=$(sed -n 's/.* corp: \([0-9]*\).*/\1/p' <<< "$stats")
  found=$(find "$art" -maxdepth 1 -type f \
    \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | sort)
  sanitizer=$(grep -E -m 1 '^==[0-9]+==ERROR|runtime error:|SUMMARY: [A-Za-z]+Sanitizer|check failed:' "$log" || true)
  result=ok
  if [ "$rc" != 0 ] || [ -n "$found" ] || [ -n "$sanitizer" ]; then
    result="FAIL (status $rc)"
    failed=1
    report+=("$t")
  fi
  printf '%-10s %7s %12s %7s %8s %7s  %s\n' "$t" "${time:-?}" "${execs:-?}" \
    "${cov:-?}" "${ft:-?}" "${corp:-?}" "$result"
done

for t in "${report[@]}"; do
  echo
  echo "== $t failed; log: $build/logs/$t.log"
  grep -E -m 3 '^==[0-9]+==ERROR|runtime error:|SUMMARY:|check failed:|deadly signal|Timeout|out-of-memory' \
    "$build/logs/$t.log" || true
  for f in $(find "$build/artifacts/$t" -maxdepth 1 -type f | sort); do
    echo "reproduce: $build/fuzz/${t}_fuzz $f"
  done
  tail -n 25 "$build/logs/$t.log"
done

exit "$failed"
