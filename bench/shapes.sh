#!/usr/bin/env bash
# Shapes of the same job: the bench's damage, window and formatting jobs
# written as routines of different shapes, timed side by side.
#
#   bench/shapes.sh [MB]        (default 300: about 4.4 million lines)
#
# The damage job is written eleven ways (bench/routines.ini's DAMAGE, a
# FIND block ended by FEND, and the shapes of bench/shapes.ini: REND, EEND,
# captures by EACH, an OPTS, a SKIP, no FIND, guards, two EEND blocks, a
# LAST, a FIND with count 2); the window and formatting jobs are written
# with FEND (routines.ini) and with REND. Every shape runs once a round
# with mawk on the awk job and grep -c of the same text, interleaved, RUNS
# rounds (default 3), warm cache, LC_ALL=C; the table gives the median wall
# time, MB/s, mawk's time over the shape's, the shape's time over grep -c's
# and the peak RSS. LORVEX_BIN chooses the binary (default build/lorvex).
# When LORVEX_BASE names a second binary, every shape also runs with it in
# the same rounds, and the table shows its median and the ratio new / base.
#
# Every output is checked: a damage shape writes mawk's bytes (sha256), the
# count-2 shape every second record of mawk's output, the REND forms of
# the window and formatting jobs the bytes of their FEND forms, and those
# one record per line holding "points of damage"; with LORVEX_BASE, each
# binary's output of a shape equals the other's. Then, per job, the
# slowest shape over the fastest (goal <= 1.2) and, for the damage job,
# mawk's time over the slowest shape's (goal >= 8). The exit status is 1
# only when an output check fails (or a run fails); targets not met are
# only reported.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
mb=${1:-300}
runs=${RUNS:-3}
abspath() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
bin=${LORVEX_BIN:-$root/build/lorvex}
[ -x "$bin" ] || { echo "no binary at $bin (build first)" >&2; exit 2; }
bin=$(abspath "$bin")
base=${LORVEX_BASE:-}
if [ -n "$base" ]; then
  [ -x "$base" ] || { echo "no binary at LORVEX_BASE=$base" >&2; exit 2; }
  base=$(abspath "$base")
fi
export LC_ALL=C
timebin=/usr/bin/time
[ -x "$timebin" ] || { echo "needs GNU time at /usr/bin/time" >&2; exit 2; }
command -v mawk > /dev/null || { echo "needs mawk" >&2; exit 2; }
peers=$root/../shared/tools/peers
[ -f "$peers/damage.awk" ] || peers=$here

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here/routines.ini" "$here/shapes.ini" "$work/"
# The bench's Lorvex.Ini, with every routine of shapes.ini added to its list.
{ cat "$here/Lorvex.Ini"; echo
  sed -n 's/^\[\([A-Z0-9_]*\)\].*/\1/p' "$here/shapes.ini" | awk '{ printf "%d=%s,shapes.ini\n", NR + 100, $0 }'
} > "$work/Lorvex.Ini"
cd "$work"
export LORVEX_HOME=$work

# --- data -----------------------------------------------------------------
lines=$(( mb * 14500 ))
gen=$root/../shared/tools/gen_game_log.py
echo "generating about $mb MB ($lines lines)..."
if [ -f "$gen" ]; then
  python3 "$gen" --lines "$lines" big.log
else
  python3 "$here/gen_log.py" "$lines" big.log
fi
size=$(stat -c %s big.log)
# The lookup file of the formatting job, made as bench/run.sh makes it:
# every attacker, then filler, 1,000 lines of name,class.
{ head -n 290000 big.log | grep -a 'points of damage' | sed 's/^[^]]*] //; s/ hits\{0,1\} .*//' | sort -u |
    awk '{ c[0]="Warrior"; c[1]="Cleric"; c[2]="Wizard"; c[3]="Rogue";
           printf "\"%s\",%s\n", $0, c[NR % 4] }'
  for i in $(seq 1 1000); do echo "Filler$i,None"; done; } | awk 'NR <= 1000' > classes.csv
cat big.log > /dev/null

# --- shapes ---------------------------------------------------------------
# label, routine, job (the group its worst/best ratio is taken over; "-"
# for none), and what its output must equal: mawk (the awk job's bytes),
# mawk/2 (every second record of them), records (one record per line
# holding "points of damage") or the name of another routine of the list.
labels=() routines=() jobs=() wants=()
shape() { labels+=("$1"); routines+=("$2"); jobs+=("$3"); wants+=("$4"); }
shape "damage: FIND .. FEND"          DAMAGE      damage mawk
shape "damage: FIND .. REND"          D_REND      damage mawk
shape "damage: FIND, EACH .. EEND"    D_EEND      damage mawk
shape "damage: captures by EACH"      D_EACH_CAPS damage mawk
shape "damage: OPTS,/S,; inside"      D_OPTS      damage mawk
shape "damage: SKIP count 0 first"    D_SKIP0     damage mawk
shape "damage: EACH .. EEND, no FIND" D_EACH_ALL  damage mawk
shape "damage: ONGO/NOGO guards"      D_GUARDS    damage mawk
shape "damage: two EACH .. EEND"      D_TWO_EEND  damage mawk
shape "damage: IGNR'd LAST"           D_LAST      damage mawk
shape "damage: FIND count 2"          D_FIND2     -      mawk/2
shape "window: FIND .. FEND"          WINDOW      window records
shape "window: FIND .. REND"          W_REND      window WINDOW
shape "format: FIND .. FEND"          FORMAT      format records
shape "format: FIND .. REND"          F_REND      format FORMAT

# The commands of a round, in order: mawk, grep -c, then each shape with
# the binary and, with LORVEX_BASE, with the base binary.
kinds=() shapeof=() outs=()
cmd() { kinds+=("$1"); shapeof+=("$2"); outs+=("out.${#kinds[@]}"); }
cmd mawk -
cmd grep -
for s in "${!labels[@]}"; do
  cmd new "$s"
  [ -z "$base" ] || cmd base "$s"
done

# The shapes are timed in the one scan: a binary that scans in parts is
# given --jobs=1 (bench/jobs.sh times the scan in parts).
one_job() { "$1" --jobs=1 --help > /dev/null 2>&1 && echo --jobs=1 || true; }
jobs_new=$(one_job "$bin")
jobs_base=
[ -z "$base" ] || jobs_base=$(one_job "$base")

declare -A times rss sums counts failed
runone() {  # index; leaves the peak RSS in KiB in t.out
  local i=$1 out=${outs[$1]} b j
  case ${kinds[$i]} in
    mawk) "$timebin" -f '%M' -o t.out mawk -f "$peers/damage.awk" big.log > "$out" ;;
    grep) "$timebin" -f '%M' -o t.out grep -c "points of damage" big.log > "$out" || true ;;
    *) b=$bin j=$jobs_new; [ "${kinds[$i]}" = new ] || b=$base j=$jobs_base
       "$timebin" -f '%M' -o t.out "$b" big.log "$out" "/F:${routines[${shapeof[$i]}]}" $j ;;
  esac
}

for r in $(seq 1 "$runs"); do
  echo "round $r of $runs..."
  for i in "${!kinds[@]}"; do
    # Every command starts alike: nothing of an earlier output left to
    # truncate, and the bytes other commands wrote on disk, outside the
    # timing; the input read once more in case the page cache was dropped
    # (see bench/run.sh).
    rm -f "${outs[$i]}"
    sync
    cat big.log > /dev/null
    start=$(date +%s%N)
    if ! runone "$i"; then failed[$i]=1; fi
    end=$(date +%s%N)
    m=$(tail -n 1 t.out)
    case $m in *[!0-9]*|'') m=0 ;; esac
    times[$i]+="$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", (b - a) / 1e9 }') "
    rss[$i]=$(( ${rss[$i]:-0} > m ? ${rss[$i]:-0} : m ))
    # The outputs of the last round are summed; none is kept, so the
    # folder holds one output at a time.
    if [ "$r" = "$runs" ] && [ -f "${outs[$i]}" ]; then
      sums[$i]=$(sha256sum < "${outs[$i]}" | cut -c1-64)
      counts[$i]=$(wc -l < "${outs[$i]}")
      if [ "${kinds[$i]}" = mawk ]; then
        sums[mawk2]=$(awk 'NR % 2 == 0' "${outs[$i]}" | sha256sum | cut -c1-64)
      elif [ "${kinds[$i]}" = grep ]; then
        counts[grep]=$(cat "${outs[$i]}")
      fi
    fi
    rm -f "${outs[$i]}"
  done
done

# --- table ----------------------------------------------------------------
median() { tr ' ' '\n' | grep . | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
declare -A med
for i in "${!kinds[@]}"; do med[$i]=$(echo "${times[$i]}" | median); done
tm=${med[0]} tg=${med[1]}
idx() {  # kind, shape: the command's index
  local i
  for i in "${!kinds[@]}"; do
    if [ "${kinds[$i]}" = "$1" ] && [ "${shapeof[$i]}" = "$2" ]; then echo "$i"; return; fi
  done
}
row() {  # label, index, base index or ""
  local i=$2 j=$3 extra=""
  if [ -n "$base" ]; then
    if [ -n "$j" ]; then extra=$(printf ' %9.3f %9s' "${med[$j]}" "$(ratio "${med[$i]}" "${med[$j]}")")
    else extra=$(printf ' %9s %9s' - -); fi
  fi
  printf '%-31s %9.3f %7.0f %7s %9s %8.1f%s\n' "$1" "${med[$i]}" \
    "$(awk -v b="$size" -v t="${med[$i]}" 'BEGIN { print (t > 0 ? b / t / 1e6 : 0) }')" \
    "$(ratio "$tm" "${med[$i]}")" "$(ratio "${med[$i]}" "$tg")" \
    "$(awk -v k="${rss[$i]}" 'BEGIN { print k / 1024 }')" "$extra"
}
echo
echo "data: $size bytes, $(wc -l < big.log) lines; $(nproc) cores; $runs runs each, interleaved, warm cache, LC_ALL=C"
echo "binary: $bin${base:+; base: $base}"
head=$(printf '%-31s %9s %7s %7s %9s %8s' shape "median s" "MB/s" "x mawk" "x grep -c" "RSS MiB")
[ -z "$base" ] || head+=$(printf ' %9s %9s' "base s" "new/base")
echo "$head"
row "mawk -f damage.awk" 0 ""
row "grep -c 'points of damage'" 1 ""
for s in "${!labels[@]}"; do row "${labels[$s]}" "$(idx new "$s")" "$([ -z "$base" ] || idx base "$s")"; done

# --- checks ---------------------------------------------------------------
# One line per shape: each binary's output against what it must equal,
# and with LORVEX_BASE the two binaries' outputs against each other.
status=0
line=""
verdict() {  # what, got, wanted: appended to line
  if [ "$2" = "$3" ]; then line+=" $1 ok;"; else line+=" $1 DIFFERS (${2:0:16} vs ${3:0:16});"; status=1; fi
}
echo
for i in "${!kinds[@]}"; do
  [ -z "${failed[$i]:-}" ] || { echo "check: run of ${kinds[$i]} ${routines[${shapeof[$i]}]:-${kinds[$i]}} FAILED"; status=1; }
done
line="check: mawk:"
verdict "records == grep -c" "${counts[0]:-none}" "${counts[grep]:-none}"
echo "${line%;}"
for s in "${!labels[@]}"; do
  w=${wants[$s]} line="check: ${routines[$s]}:"
  for k in new base; do
    [ "$k" = new ] || [ -n "$base" ] || continue
    i=$(idx "$k" "$s") tag=""
    [ -z "$base" ] || tag="$k "
    case $w in
      mawk) verdict "${tag}== mawk" "${sums[$i]:-none}" "${sums[0]:-none}" ;;
      mawk/2) verdict "${tag}== every 2nd mawk record" "${sums[$i]:-none}" "${sums[mawk2]:-none}" ;;
      records) verdict "${tag}records == grep -c" "${counts[$i]:-none}" "${counts[grep]:-none}" ;;
      *) for t in "${!routines[@]}"; do [ "${routines[$t]}" = "$w" ] && break; done
         verdict "${tag}== $tag$w" "${sums[$i]:-none}" "${sums[$(idx "$k" "$t")]:-none}" ;;
    esac
  done
  [ -z "$base" ] || verdict "new == base" "${sums[$(idx new "$s")]:-none}" "${sums[$(idx base "$s")]:-none}"
  echo "${line%;}"
done

# --- targets --------------------------------------------------------------
target() {  # what, ratio, goal op, goal
  printf '%-58s %6s   goal %s %-4s %s\n' "$1" "$2" "$3" "$4" \
    "$(awk -v r="$2" -v g="$4" -v op="$3" 'BEGIN { print ((op == "<=" ? r <= g : r >= g) ? "met" : "not met") }')"
}
echo
for k in new base; do
  [ "$k" = new ] || [ -n "$base" ] || continue
  tag=""; [ -z "$base" ] || tag="$k "
  for job in damage window format; do
    lo="" hi="" ilo="" ihi=""
    for s in "${!labels[@]}"; do
      [ "${jobs[$s]}" = "$job" ] || continue
      t=${med[$(idx "$k" "$s")]}
      if [ -z "$lo" ] || awk -v a="$t" -v b="$lo" 'BEGIN { exit !(a < b) }'; then lo=$t ilo=$s; fi
      if [ -z "$hi" ] || awk -v a="$t" -v b="$hi" 'BEGIN { exit !(a > b) }'; then hi=$t ihi=$s; fi
    done
    target "${tag}$job: worst / best shape (${routines[$ihi]} / ${routines[$ilo]})" "$(ratio "$hi" "$lo")" "<=" 1.2
    [ "$job" != damage ] || dhi=$hi dslow=${routines[$ihi]}
  done
  target "${tag}damage: mawk / slowest shape ($dslow)" "$(ratio "$tm" "$dhi")" ">=" 8
done
echo "(the count-2 shape writes half the records, so it is in no job's ratio)"
exit $status
