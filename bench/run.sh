#!/usr/bin/env bash
# Benchmark of Lorvex against its yardsticks on a generated game log.
#
#   bench/run.sh [MB]        (default 1000: about 15 million lines)
#
# Generates the data once into a temporary folder, warms the cache, then runs
# every Lorvex job and its yardsticks (mawk on the same job, grep -c of the
# same text) interleaved, RUNS times each (default 3), under LC_ALL=C. Prints
# the median wall time, MB/s and peak RSS of each command, checks every
# output, and prints one line per target with its ratio. LORVEX_BIN chooses
# the binary (default build/lorvex). CALLGRIND=0 skips the instruction counts,
# SHAPES=0 the shape matrix of bench/shapes.sh run after the targets.
# bench/shapes.sh times the same jobs written as routines of other shapes.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
mb=${1:-1000}
runs=${RUNS:-3}
bin=${LORVEX_BIN:-$root/build/lorvex}
bin=$(cd "$(dirname "$bin")" && pwd)/$(basename "$bin")
export LC_ALL=C
[ -x "$bin" ] || { echo "no binary at $bin (build first)" >&2; exit 2; }
timebin=/usr/bin/time
[ -x "$timebin" ] || { echo "needs GNU time at /usr/bin/time" >&2; exit 2; }
command -v mawk > /dev/null || { echo "needs mawk" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here/Lorvex.Ini" "$here/routines.ini" "$work/"
cd "$work"

# --- data -----------------------------------------------------------------
lines=$(( mb * 14500 ))
gen=$root/../shared/tools/gen_game_log.py
echo "generating about $mb MB ($lines lines)..."
if [ -f "$gen" ]; then
  python3 "$gen" --lines "$lines" big.log
  python3 "$gen" --lines 290000 small.log          # ~20 MB for callgrind
else
  python3 "$here/gen_log.py" "$lines" big.log
  python3 "$here/gen_log.py" 290000 small.log
fi
head -c 100000000 big.log > hundred.log
size=$(stat -c %s big.log)
# The lookup file of the formatting job: every attacker, then filler, 1,000
# lines of name,class.
{ grep -a 'points of damage' small.log | sed 's/^[^]]*] //; s/ hits\{0,1\} .*//' | sort -u |
    awk '{ c[0]="Warrior"; c[1]="Cleric"; c[2]="Wizard"; c[3]="Rogue";
           printf "\"%s\",%s\n", $0, c[NR % 4] }'
  for i in $(seq 1 1000); do echo "Filler$i,None"; done; } | awk 'NR <= 1000' > classes.csv
# One line of 100 MB for the long-line check.
python3 -c "import sys; sys.stdout.write('[Mon Oct 09 18:00:00 2000] ' + 'x' * 100000000 + ' hits YOU for 3 points of damage.\r\n')" > longline.log

cat big.log > /dev/null

# --- commands -------------------------------------------------------------
# The jobs are timed in the one scan: a binary that scans in parts is given
# --jobs=1 (bench/jobs.sh times the scan in parts).
J=$("$bin" --jobs=1 --help > /dev/null 2>&1 && echo --jobs=1 || true)
names=() cmds=() outs=() ins=()
add() { names+=("$1"); cmds+=("$2"); outs+=("$3"); ins+=("${4:-big.log}"); }
add "lorvex damage"      '"$BIN" big.log out.damage /F:DAMAGE $J'               out.damage
add "mawk damage"        'mawk -f "$PEERS/damage.awk" big.log > out.mawk'     out.mawk
add "grep -c damage"     'grep -c "points of damage" big.log > out.grep1 || true' out.grep1
add "lorvex sparse"      '"$BIN" big.log out.sparse /F:SPARSE $J'               out.sparse
add "grep -c sparse"     'grep -c "Welcome to level" big.log > out.grep2 || true' out.grep2
add "lorvex window"      '"$BIN" big.log out.window /F:WINDOW $J'               out.window
add "lorvex binary"      '"$BIN" big.log out.binary /F:DAMAGE /R:1 $J'          out.binary
add "lorvex format"      '"$BIN" big.log out.format /F:FORMAT $J'               out.format
add "lorvex damage 100M" '"$BIN" hundred.log out.hundred /F:DAMAGE $J'          out.hundred hundred.log
add "lorvex long line"   '"$BIN" longline.log out.long /F:DAMAGE $J'            out.long longline.log
export BIN=$bin LORVEX_HOME=$work J
PEERS=$root/../shared/tools/peers
[ -f "$PEERS/damage.awk" ] || PEERS=$here
export PEERS

declare -A times rss
for r in $(seq 1 "$runs"); do
  for i in "${!names[@]}"; do
    # Every command starts alike: its output of the last round removed and
    # the bytes other commands wrote put on disk, outside the timing.
    # Otherwise a run pays for truncating its last output, which costs next
    # to nothing while the kernel still holds that output and up to 0.4 s
    # per GB once it has been written back.
    rm -f "${outs[$i]}"
    sync
    # The input read once more: the page cache may have been dropped since
    # the warm-up (this machine's caches are dropped from outside now and
    # then), and a cold read would time the disk.
    cat "${ins[$i]}" > /dev/null
    # Wall time from the clock in nanoseconds (GNU time rounds to 10 ms);
    # peak RSS from GNU time.
    start=$(date +%s%N)
    "$timebin" -f '%M' -o t.out bash -c "${cmds[$i]}"
    end=$(date +%s%N)
    read -r m < t.out
    t=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", (b - a) / 1e9 }')
    times[$i]+="$t "
    rss[$i]=$(( ${rss[$i]:-0} > m ? ${rss[$i]:-0} : m ))
  done
done

median() { tr ' ' '\n' | grep . | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
declare -A med
echo
echo "data: $size bytes, $(wc -l < big.log) lines; $(nproc) cores; ${runs} runs each, warm cache, LC_ALL=C"
printf '%-20s %10s %10s %14s\n' command "median s" "MB/s" "peak RSS MiB"
for i in "${!names[@]}"; do
  m=$(echo "${times[$i]}" | median)
  med[$i]=$m
  bytes=$size
  case "${names[$i]}" in *100M) bytes=$(stat -c %s hundred.log);; *"long line") bytes=$(stat -c %s longline.log);; esac
  printf '%-20s %10.3f %10.0f %14.1f\n' "${names[$i]}" "$m" \
    "$(awk -v b="$bytes" -v t="$m" 'BEGIN { print (t > 0 ? b / t / 1e6 : 0) }')" \
    "$(awk -v k="${rss[$i]}" 'BEGIN { print k / 1024 }')"
done

# --- checks ---------------------------------------------------------------
status=0
check() { if [ "$1" = "$2" ]; then echo "check: $3 ok"; else echo "check: $3 DIFFERS ($1 vs $2)"; status=1; fi; }
check "$(sha256sum < out.damage)" "$(sha256sum < out.mawk)" "lorvex damage == mawk (sha256)"
check "$(sha256sum < out.binary)" "$(sha256sum < out.mawk)" "lorvex binary == mawk (sha256)"
check "$(wc -l < out.damage)" "$(cat out.grep1)" "damage records == grep -c"
check "$(wc -l < out.sparse)" "$(cat out.grep2)" "sparse records == grep -c"
check "$(wc -l < out.window)" "$(cat out.grep1)" "window records == grep -c"
check "$(wc -l < out.format)" "$(cat out.grep1)" "format records == grep -c"
check "$(wc -l < out.long)" "1" "long line gives one record"

# --- targets --------------------------------------------------------------
idx() { for i in "${!names[@]}"; do [ "${names[$i]}" = "$1" ] && echo "$i"; done; }
target() {  # name, numerator, denominator, goal op, goal
  local r
  r=$(awk -v a="$2" -v b="$3" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
  local met
  met=$(awk -v r="$r" -v g="$5" -v op="$4" 'BEGIN { print ((op == "<=" ? r <= g : r >= g) ? "met" : "not met") }')
  printf '%-44s %8s   goal %s %s   %s\n' "$1" "$r" "$4" "$5" "$met"
}
t() { echo "${med[$(idx "$1")]}"; }
echo
target "1a damage: mawk time / lorvex time"        "$(t 'mawk damage')"  "$(t 'lorvex damage')"  ">=" 10
target "1b damage: lorvex time / grep -c time"     "$(t 'lorvex damage')" "$(t 'grep -c damage')" "<=" 2
target "2  sparse: lorvex time / grep -c time"     "$(t 'lorvex sparse')" "$(t 'grep -c sparse')" "<=" 1.5
target "3  window: window time / damage time"      "$(t 'lorvex window')" "$(t 'lorvex damage')"  "<=" 1.5
target "4  binary: binary time / ascii time"       "$(t 'lorvex binary')" "$(t 'lorvex damage')"  "<=" 1.3
target "5  format: format time / damage time"      "$(t 'lorvex format')" "$(t 'lorvex damage')"  "<=" 1.5
r1=${rss[$(idx 'lorvex damage')]} r2=${rss[$(idx 'lorvex damage 100M')]} r3=${rss[$(idx 'lorvex long line')]}
target "6a memory: damage peak RSS MiB"            "$r1" 1024 "<=" 8
target "6b memory: |RSS 1G - RSS 100M| MiB"        "$(( r1 > r2 ? r1 - r2 : r2 - r1 ))" 1024 "<=" 1
target "6c memory: long line RSS / line size"      "$(( r3 * 1024 ))" "$(stat -c %s longline.log)" "<=" 3

if [ "${CALLGRIND:-1}" != 0 ] && command -v valgrind > /dev/null; then
  echo "7  instructions per input byte (callgrind, $(stat -c %s small.log) bytes):"
  for job in DAMAGE WINDOW FORMAT; do
    valgrind --tool=callgrind --callgrind-out-file=cg.out "$bin" small.log out.cg /F:$job $J 2> cg.err || true
    ir=$(grep -o 'Collected : [0-9]*' cg.err | grep -o '[0-9]*$' || echo 0)
    printf '   %-8s %s\n' "$job" "$(awk -v i="$ir" -v b="$(stat -c %s small.log)" 'BEGIN { printf "%.2f", i / b }')"
  done
fi

# The same jobs written as routines of other shapes, side by side (SHAPES=0
# leaves them out); at most 300 MB of log.
if [ "${SHAPES:-1}" != 0 ]; then
  echo
  LORVEX_BIN=$bin "$here/shapes.sh" "$(( mb < 300 ? mb : 300 ))" || status=1
fi
exit $status
