#!/usr/bin/env bash
# Soak run: a long generated game log streamed through pipes.
#
#   bench/soak.sh [GB]        (default 5)
#
# For each of the damage, window and formatting jobs of bench/routines.ini,
# a generator writes about GB gigabytes of game log into a pipe, `lorvex -`
# reads it and writes its records into another pipe, and a reader counts
# them. Nothing lands on disk but a small lookup file. While the job runs,
# /proc/<pid>/io and /proc/<pid>/status are polled: the peak RSS (VmHWM) is
# noted when the bytes read pass 100 MB and 1 GB, and GNU time gives the
# peak of the whole run. The peak should stay flat (a few MiB) however
# long the stream. LORVEX_BIN chooses the binary (default build/lorvex).
# Exits 1 when a job fails or its peak grows by more than 1 MiB after the
# first 100 MB.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
gb=${1:-5}
bin=${LORVEX_BIN:-$root/build/lorvex}
bin=$(cd "$(dirname "$bin")" && pwd)/$(basename "$bin")
export LC_ALL=C
[ -x "$bin" ] || { echo "no binary at $bin (build first)" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "needs GNU time at /usr/bin/time" >&2; exit 2; }
[ -r /proc/self/io ] || { echo "needs /proc/<pid>/io" >&2; exit 2; }

work=$(mktemp -d)
cleanup() {
  for p in $(jobs -p); do kill "$p" 2> /dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
cp "$here/Lorvex.Ini" "$here/routines.ini" "$work/"
cd "$work"
export LORVEX_HOME=$work

gen=$root/../shared/tools/gen_game_log.py
# About 14,500 lines a megabyte.
lines=$(awk -v g="$gb" 'BEGIN { printf "%d", g * 1000 * 14500 }')
generate() {  # generate LINES OUT
  if [ -f "$gen" ]; then
    python3 "$gen" --lines "$1" "$2"
  else
    python3 "$here/gen_log.py" "$1" "$2"
  fi
}

# The lookup file of the formatting job, built as bench/run.sh builds it.
generate 290000 small.log
{ grep -a 'points of damage' small.log | sed 's/^[^]]*] //; s/ hits\{0,1\} .*//' | sort -u |
    awk '{ c[0]="Warrior"; c[1]="Cleric"; c[2]="Wizard"; c[3]="Rogue";
           printf "\"%s\",%s\n", $0, c[NR % 4] }'
  for i in $(seq 1 1000); do echo "Filler$i,None"; done; } | awk 'NR <= 1000' > classes.csv
rm small.log

kib() { awk '/^VmHWM:/ { print $2 }' "/proc/$1/status" 2> /dev/null || true; }
rchar() { awk '/^rchar:/ { print $2 }' "/proc/$1/io" 2> /dev/null || true; }

marks=(100000000 1000000000)
status=0
rows=()
for job in DAMAGE WINDOW FORMAT; do
  rm -f in.fifo out.fifo
  mkfifo in.fifo out.fifo
  { generate "$lines" - | tee in.fifo | wc -c > fed; } &
  gen_pid=$!
  wc -lc < out.fifo > counted &
  wc_pid=$!
  /usr/bin/time -v -o time.txt "$bin" - /F:$job < in.fifo > out.fifo 2> err.txt &
  time_pid=$!
  # The lorvex process under GNU time.
  pid=
  for _ in $(seq 1 100); do
    pid=$(cat "/proc/$time_pid/task/$time_pid/children" 2> /dev/null | awk '{ print $1 }')
    [ -n "$pid" ] && break
    sleep 0.05
  done
  start=$(date +%s%N)
  declare -A at=()
  next=0 last_read=0 last_hwm=0 fed=0
  while [ -n "$pid" ] && [ -d "/proc/$pid" ]; do
    r=$(rchar "$pid") h=$(kib "$pid")
    [ -n "$r" ] && last_read=$r
    [ -n "$h" ] && last_hwm=$h
    while [ "$next" -lt "${#marks[@]}" ] && [ "$last_read" -ge "${marks[$next]}" ]; do
      at[$next]=$last_hwm
      next=$((next + 1))
    done
    sleep 0.2
  done
  set +e
  wait "$time_pid"
  rc=$?
  wait "$gen_pid"
  wait "$wc_pid"
  set -e
  end=$(date +%s%N)
  peak=$(awk -F': ' '/Maximum resident set size/ { print $2 }' time.txt)
  read -r records _ < counted
  read -r fed < fed
  secs=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", (b - a) / 1e9 }')
  mib() { awk -v k="$1" 'BEGIN { if (k == "") print "-"; else printf "%.2f", k / 1024 }'; }
  rows+=("$(printf '%-8s %10s %10s %10s %12s %12s %8s %6s' "$job" \
    "$(mib "${at[0]:-}")" "$(mib "${at[1]:-}")" "$(mib "$peak")" \
    "$fed" "$records" "$secs" "$rc")")
  if [ "$rc" -ne 0 ] || [ -s err.txt ]; then
    echo "$job: status $rc: $(head -c 300 err.txt)" >&2
    status=1
  fi
  if [ -n "${at[0]:-}" ] && [ "$((peak - ${at[0]}))" -gt 1024 ]; then
    echo "$job: peak RSS grew from $(mib "${at[0]}") MiB at 100 MB to $(mib "$peak") MiB" >&2
    status=1
  fi
  unset at
done

echo "soak: about $gb GB ($lines lines) per job through pipes; peak RSS in MiB (VmHWM when the bytes read pass 100 MB and 1 GB; GNU time at the end)"
printf '%-8s %10s %10s %10s %12s %12s %8s %6s\n' job "@100MB" "@1GB" "@end" "bytes in" records seconds status
printf '%s\n' "${rows[@]}"
exit $status
