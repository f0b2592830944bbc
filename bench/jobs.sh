#!/usr/bin/env bash
# The scan in parts: speedup over --jobs=1 of 2, 4 and 8 workers (as many
# as the machine has cores) on a generated game log of about MB megabytes.
#
#   bench/jobs.sh [MB]        (default 1000)
#
# Runs the damage job (routines.ini DAMAGE) and its EACH-only shape
# (shapes.ini D_EACH_ALL) with every --jobs value interleaved, RUNS times
# each (default 5), warm cache, LC_ALL=C; prints the median wall time of
# each, its speedup over --jobs=1 and the goal (0.6 x the workers), and
# checks that every run wrote the bytes of --jobs=1. The machine may be
# shared: medians, and the load average is printed beside them. The exit
# status is 1 only when an output differs (or a run fails).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
mb=${1:-1000}
runs=${RUNS:-5}
bin=${LORVEX_BIN:-$root/build/lorvex}
[ -x "$bin" ] || { echo "no binary at $bin (build first)" >&2; exit 2; }
bin=$(cd "$(dirname "$bin")" && pwd)/$(basename "$bin")
export LC_ALL=C

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here/routines.ini" "$here/shapes.ini" "$work/"
{ cat "$here/Lorvex.Ini"; echo
  sed -n 's/^\[\([A-Z0-9_]*\)\].*/\1/p' "$here/shapes.ini" | awk '{ printf "%d=%s,shapes.ini\n", NR + 100, $0 }'
} > "$work/Lorvex.Ini"
cd "$work"
export LORVEX_HOME=$work

lines=$(( mb * 14500 ))
gen=$root/../shared/tools/gen_game_log.py
echo "generating about $mb MB ($lines lines)..."
if [ -f "$gen" ]; then
  python3 "$gen" --lines "$lines" big.log
else
  python3 "$here/gen_log.py" "$lines" big.log
fi
size=$(stat -c %s big.log)
cores=$(nproc)
jobs_list=(1)
for j in 2 4 8; do [ "$j" -le "$cores" ] && jobs_list+=("$j"); done
cat big.log > /dev/null

declare -A times
status=0
for r in $(seq 1 "$runs"); do
  for job in DAMAGE D_EACH_ALL; do
    for j in "${jobs_list[@]}"; do
      out=out.$job.$j
      rm -f "$out"
      cat big.log > /dev/null
      start=$(date +%s%N)
      "$bin" big.log "$out" /F:$job --jobs=$j || { echo "run failed: $job --jobs=$j"; status=1; }
      end=$(date +%s%N)
      times[$job.$j]+="$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", (b - a) / 1e9 }') "
      if [ "$j" != 1 ] && ! cmp -s "$out" "out.$job.1"; then
        echo "check: $job --jobs=$j DIFFERS from --jobs=1"
        status=1
      fi
      [ "$j" != 1 ] && rm -f "$out"
    done
  done
done

median() { tr ' ' '\n' | grep . | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
echo
echo "data: $size bytes, $(wc -l < big.log) lines; $cores cores; load average $(cut -d' ' -f1-3 /proc/loadavg); $runs runs each, warm cache"
printf '%-11s %5s %10s %8s %8s %8s\n' job jobs "median s" MB/s speedup goal
for job in DAMAGE D_EACH_ALL; do
  t1=$(echo "${times[$job.1]}" | median)
  for j in "${jobs_list[@]}"; do
    t=$(echo "${times[$job.$j]}" | median)
    awk -v job="$job" -v j="$j" -v t="$t" -v t1="$t1" -v b="$size" 'BEGIN {
      s = t > 0 ? t1 / t : 0; g = 0.6 * j
      printf "%-11s %5d %10.3f %8.0f %8.2f %8s %s\n", job, j, t, b / t / 1e6, s,
        (j == 1 ? "-" : sprintf(">= %.1f", g)), (j == 1 ? "" : (s >= g ? "met" : "not met")) }'
  done
done
[ "$status" = 0 ] && echo "check: every --jobs run wrote the bytes of --jobs=1"
exit $status
