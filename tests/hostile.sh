#!/usr/bin/env bash
# Hostile inputs, end to end: sources, outputs, routines, configuration
# files and switch values that are huge, endless, binary or not files at all.
#
#   hostile.sh <lorvex binary>
#
# Every run has its one defined result: the records (with a warning where
# one is due), or a message and status 1. Every run is also held to three rules: it ends in time (a hang
# fails), it ends by exit and not by a signal, and it changes no file in its
# folder but the output it names. The inputs are generated here, at test
# time; a sanitizer build (which cannot start under a memory limit) gets
# smaller sizes. The records of random bytes come from hostile_records.py,
# which works them out from the reading and output rules alone.
#
# A check that cannot run here says "SKIPPED: <check>: <reason>".
# Exits 0 when every check that ran passed, 1
# otherwise.
set -u

lorvex=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
records=$here/hostile_records.py
root=$(mktemp -d) || exit 2
bg_pids=()
cleanup() {
  for p in "${bg_pids[@]}"; do kill "$p" 2> /dev/null; done
  chmod -R u+rwx "$root" 2> /dev/null
  rm -rf "$root"
}
trap cleanup EXIT
export LC_ALL=C

# A sanitizer build cannot start under a memory limit; it gets smaller
# sizes, since it runs several times slower and needs more memory per byte.
if { (ulimit -v 600000 && exec "$lorvex" --version) > /dev/null 2>&1; } 2> /dev/null; then
  sanitized=0
  long_line=100000000 blank_lines=1000000 option_lines=2000000 routines=100000
else
  sanitized=1
  long_line=10000000 blank_lines=200000 option_lines=200000 routines=20000
fi
routine_lines=100000 nesting=50000 block_ends=3000
have_python=0
command -v python3 > /dev/null && have_python=1

failed=0
case_name= case_state=
run_as=
# begin NAME: the checks that follow are those of NAME; the one before is
# reported "ok" when it checked something and nothing failed.
begin() {
  [ -n "$case_name" ] && [ "$case_state" = checked ] && echo "ok: $case_name"
  case_name=$1 case_state=
}
checked() {
  [ "$case_state" = failed ] || case_state=checked
}
fail() {
  echo "FAILED: $case_name: $*"
  failed=1
  case_state=failed
}
skip() {
  begin ""
  echo "SKIPPED: $*"
}

# --- fixtures ---------------------------------------------------------------

write_config() {  # write_config DIR: Lorvex.Ini and routines.ini of the cases
  cat > "$1/Lorvex.Ini" <<'EOF'
[OPTIONS]

[ROUTINES]
FUNCTIONS
1=ALL,routines.ini
2=DAMAGE,routines.ini
3=TWO,routines.ini
4=TRUTH,routines.ini
5=RUNAWAY,routines.ini
6=CLASS,routines.ini
7=CLASSFIFO,routines.ini
8=CLASSDIR,routines.ini
EOF
  cat > "$1/routines.ini" <<'EOF'
; ALL: one record per line, the whole line (up to its last 32,768 bytes).
[ALL]
FIND,x,0
MSTR,-32768,-1,Line
FEND

[DAMAGE]
FIND,points of damage,1
HOME
LNRT,-1
FROM,[,],Time
FROM,'] ',' hit',Attacker
FRST,2,Target
FROM,' hits ',' for '
FROM,' hit ',' for '
UPTO,' points',Damage
FEND

; TWO: the first and the second byte of every line.
[TWO]
FIND,x,0
MSTR,1,1
MSTR,2,2
FEND

[TRUTH]
FIND,x,0
TRUE
FEND

; RUNAWAY: on a line holding boom the CONC doubles its own text for ever.
[RUNAWAY]
FIND,x,0
MSTR,1,10,M
LINE,boom,L
CONC,1;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0
FEND

[CLASS]
FIND,x,0
LKUP,2,1,classes.csv,Class
MSTR,1,10
FEND

[CLASSFIFO]
FIND,x,0
LKUP,2,1,classes.fifo,Class
MSTR,1,10
FEND

[CLASSDIR]
FIND,x,0
LKUP,2,1,classes.dir,Class
MSTR,1,10
FEND

EOF
}

# new_case NAME: a fresh folder with the fixtures, made current.
new_case() {
  begin "$1"
  mkdir -p "$root/$1"
  cd "$root/$1" || exit 2
  write_config .
}

# The folder's entries (kind, mode, and for files size and modification
# time, name) except the output, which the run may change. (A folder's time
# changes when the output is made in it, a FIFO's when data passes.)
snapshot() {  # snapshot OUTPUT
  find . -mindepth 1 \( -path "./$1" -prune \) -o -printf '%y %m %s %T@ %p\n' 2> /dev/null |
    awk '$1 != "f" { $3 = "-"; $4 = "-" } { print }' | sort
}

# run LIMIT OUTPUT ARGS...: runs lorvex in the current folder with a fixed
# environment (as $run_as, when set), standard input from /dev/null, for at
# most LIMIT seconds. Sets status, and leaves the streams in $root/.stdout
# and $root/.stderr. Fails the check when the run timed out, ended by a
# signal, or changed anything in the folder but OUTPUT.
run() {
  local limit=$1 output=$2
  shift 2
  snapshot "$output" > "$root/.before"
  timeout -s KILL "$limit" env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$PWD" \
    LANG=C LC_ALL=C LORVEX_HOME="$PWD" \
    ${ASAN_OPTIONS+ASAN_OPTIONS="$ASAN_OPTIONS"} \
    ${UBSAN_OPTIONS+UBSAN_OPTIONS="$UBSAN_OPTIONS"} \
    $run_as "$lorvex" "$@" < /dev/null \
    > "$root/.stdout" 2> "$root/.stderr"
  status=$?
  if [ "$status" -eq 137 ]; then
    fail "TIMEOUT: no end after $limit s"
  elif [ "$status" -gt 128 ]; then
    fail "ended by signal $((status - 128)): $(head -c 500 "$root/.stderr")"
  fi
  snapshot "$output" > "$root/.after"
  if ! cmp -s "$root/.before" "$root/.after"; then
    fail "files other than the output '$output' changed: $(diff "$root/.before" "$root/.after" | head -n 6 | tr '\n' ' ' | head -c 600)"
  fi
}

want_status() {
  checked
  [ "$status" -eq "$1" ] || fail "status $status, expected $1; stderr: $(head -c 300 "$root/.stderr")"
}
want_stderr() {  # want_stderr TEXT: standard error is exactly TEXT
  local got
  got=$(cat "$root/.stderr"; echo .)
  [ "$got" = "$1." ] || fail "stderr $(printf '%s' "${got%.}" | head -c 300 | od -An -c | head -n 4 | tr -s ' \n' ' '), expected $(printf '%s' "$1" | head -c 300)"
}
want_no_stdout() {
  checked
  [ -s "$root/.stdout" ] && fail "standard output not empty: $(head -c 200 "$root/.stdout")"
  return 0
}
want_file() {  # want_file FILE EXPECTED_FILE: same bytes
  if [ ! -f "$1" ]; then
    fail "no output file $1"
  elif ! cmp -s "$1" "$2"; then
    fail "$1 differs from the expected records: $(cmp "$1" "$2" 2>&1 | head -n 1)"
  fi
}
want_absent() {
  [ -e "$1" ] && fail "$1 exists"
  return 0
}
# ok: status 0, nothing on standard error or output (the records went to a
# file).
ok() {
  want_status 0
  want_stderr ""
  want_no_stdout
}

# --- random bytes through both read modes and every output format -----------

if [ "$have_python" = 1 ]; then
  new_case random_bytes
  # Uniform bytes (text reading stops at the first Ctrl-Z), and bytes
  # without Ctrl-Z, which text reading reads to the end.
  python3 -c 'import random, sys
r = random.Random(1)
open("uniform.bin", "wb").write(bytes(r.randrange(256) for _ in range(20000)))
r = random.Random(2)
open("noctrlz.bin", "wb").write(bytes(b if b != 26 else 27 for b in (r.randrange(256) for _ in range(20000))))'
  for src in uniform.bin noctrlz.bin; do
    for mode in 0 1; do
      for fmt in 0 1 2 2q 3 4; do
        for blanks in 0 1; do
          begin "random_bytes $src /R:$mode /O:$fmt /I:$blanks"
          if [ "$fmt" = 2q ]; then
            run 60 out "$src" out /F:ALL /R:$mode /O:2 '/Q:"' /I:$blanks
          else
            run 60 out "$src" out /F:ALL /R:$mode /O:$fmt /I:$blanks
          fi
          ok
          python3 "$records" "$src" $mode $fmt $blanks > want
          want_file out want
          rm -f out
        done
      done
    done
  done
else
  skip "random bytes: needs python3 (generator and expected records)"
fi

# --- sizes ------------------------------------------------------------------

# One line of long_line bytes (the attacker's name), in both read modes.
new_case long_line
{ printf '[Mon Oct 09 18:00:00 2000] '; head -c "$long_line" /dev/zero | tr '\0' x
  printf ' hits YOU for 3 points of damage.\r\n'; } > long.log
{ printf 'Mon Oct 09 18:00:00 2000,'; head -c "$long_line" /dev/zero | tr '\0' x
  printf ',YOU,3\r\n'; } > want
for mode in 0 1; do
  begin "long_line $long_line bytes /R:$mode"
  run 120 out long.log out /F:DAMAGE /R:$mode
  ok
  want_file out want
  rm -f out
done

# Blank lines between two lines, kept (/I:0) or skipped (/I:1).
new_case blank_lines
{ printf 'a\r\n'; yes '' | head -n "$blank_lines" | sed 's/$/\r/'; printf 'b\r\n'; } > blank.log
printf 'a\r\nb\r\n\r\n' > want1
{ printf 'a\r\n'; yes '' | head -n "$blank_lines" | sed 's/$/\r/'; printf 'b\r\n\r\n'; } > want0
for mode in 0 1; do
  for blanks in 0 1; do
    begin "blank_lines $blank_lines /R:$mode /I:$blanks"
    run 60 out blank.log out /F:ALL /R:$mode /I:$blanks
    ok
    want_file out want$blanks
    rm -f out
  done
done

# A source of nothing but NUL bytes: text reading drops them all (one line
# with nothing left, then the end of the source); raw reading keeps them.
new_case nul_only
head -c 1000000 /dev/zero > nul.log
printf '\r\n' > want_text1
printf '\r\n\r\n' > want_text0
{ head -c 32768 /dev/zero; printf '\r\n'; } > want_raw
for blanks in 0 1; do
  begin "nul_only /R:0 /I:$blanks"
  run 60 out nul.log out /F:ALL /R:0 /I:$blanks
  ok
  want_file out want_text$blanks
  rm -f out
  begin "nul_only /R:1 /I:$blanks"
  run 60 out nul.log out /F:ALL /R:1 /I:$blanks
  ok
  want_file out want_raw
  rm -f out
done

# --- sources that are no plain files ----------------------------------------

new_case source_directory
mkdir logs
run 30 out logs out /F:ALL
want_status 1
want_stderr "ERROR! Opening Source File: 'logs' in Command Line:
LOGS OUT /F:ALL
"
want_absent out

new_case source_dev_null
run 30 out /dev/null out /F:ALL
ok
printf '\r\n' > want
want_file out want

# A source that fails when read, after it opened: the kernel refuses reads
# of a process's own memory at address 0.
if [ -r /proc/self/mem ]; then
  new_case source_read_error
  run 30 out /proc/self/mem out /F:ALL
  want_status 1
  want_stderr "ERROR! Reading Source File: '/proc/self/mem'
Input/output error
"
  want_no_stdout
else
  skip "source_read_error: no /proc/self/mem"
fi

# An endless source of NUL bytes read as text: a line of nothing that never
# ends. It is read for ever, in the memory of any other run (a raw-byte read
# of it, which keeps the bytes, is pipes.sh's "endless line").
if [ "$sanitized" = 1 ]; then
  skip "source_dev_zero_text: the binary cannot start under a memory limit (a sanitizer build)"
elif [ ! -e /dev/zero ]; then
  skip "source_dev_zero_text: no /dev/zero"
else
  new_case source_dev_zero_text
  (ulimit -v 300000 && exec timeout 2 env -i PATH=/usr/bin:/bin LORVEX_HOME="$PWD" HOME="$PWD" \
    "$lorvex" /dev/zero out /F:ALL) > "$root/.stdout" 2> "$root/.stderr"
  status=$?
  [ "$status" -eq 124 ] || fail "status $status, expected the time limit's 124; stderr: $(head -c 300 "$root/.stderr")"
  [ -s "$root/.stderr" ] && fail "message: $(head -c 300 "$root/.stderr")"
  want_no_stdout
  [ -s out ] && fail "records from a source without a line"
fi

if command -v mkfifo > /dev/null; then
  new_case source_fifo
  mkfifo src.fifo
  printf 'a\r\nb\r\n' > want.src
  cat want.src > src.fifo &
  bg_pids+=($!)
  run 30 out src.fifo out /F:ALL
  ok
  printf 'a\r\nb\r\n\r\n' > want
  want_file out want
else
  skip "source_fifo: needs mkfifo"
fi

# A source and an output that the user may not read or write. Root reads and
# writes whatever the mode says, so as root these run as the user nobody.
unreadable_ok=1
if [ "$(id -u)" -eq 0 ]; then
  chmod 755 "$root"
  if command -v setpriv > /dev/null && setpriv --reuid=65534 --regid=65534 --clear-groups "$lorvex" --version > /dev/null 2>&1; then
    run_as="setpriv --reuid=65534 --regid=65534 --clear-groups"
  else
    unreadable_ok=0
  fi
fi
if [ "$unreadable_ok" = 1 ]; then
  new_case source_unreadable
  chmod 777 .
  chmod a+r Lorvex.Ini routines.ini
  printf 'a\r\n' > in.log
  chmod 000 in.log
  run 30 out in.log out /F:ALL
  want_status 1
  want_stderr "ERROR! Opening Source File: 'in.log' in Command Line:
IN.LOG OUT /F:ALL
"
  want_absent out

  new_case output_read_only_file
  chmod 777 .
  chmod a+r Lorvex.Ini routines.ini
  printf 'a\r\n' > in.log
  printf 'older records\r\n' > out.csv
  cp out.csv want
  chmod 444 out.csv in.log want
  run 30 out.csv in.log out.csv /F:ALL
  want_status 1
  want_stderr "ERROR! Opening Output File: 'out.csv' in Command Line:
IN.LOG OUT.CSV /F:ALL
"
  want_file out.csv want

  # Lorvex.Ini, the routine file and a lookup file that cannot be read.
  for what in config routine lookup; do
    new_case "${what}_unreadable"
    chmod 777 .
    printf 'Lumo hit\r\n' > in.log
    printf 'Lumo,Cleric\r\n' > classes.csv
    chmod a+r Lorvex.Ini routines.ini in.log classes.csv
    case $what in
      config) chmod 000 Lorvex.Ini ;;
      routine) chmod 000 routines.ini ;;
      lookup) chmod 000 classes.csv ;;
    esac
    run 30 out in.log out /F:CLASS
    case $what in
      config)
        want_status 1
        want_stderr "ERROR! Opening Configuration File: 
Cannot read '$PWD/Lorvex.Ini'
"
        want_absent out ;;
      routine)
        want_status 1
        want_stderr "ERROR! Couldn't Open Ini File '$PWD/routines.ini'
"
        want_absent out ;;
      lookup)
        want_status 0
        want_stderr "WARNING! Couldn't Open Lookup File 'classes.csv'
"
        printf 'LUMO HIT\r\n\r\n' > want
        want_file out want ;;
    esac
  done
else
  skip "source_unreadable, output_read_only_file, {config,routine,lookup}_unreadable: running as root, and the user nobody cannot be taken on (setpriv)"
fi
run_as=

# --- outputs that are no plain files ----------------------------------------

new_case output_directory
printf 'a\r\n' > in.log
mkdir outdir
run 30 outdir in.log outdir /F:ALL
want_status 1
want_stderr "ERROR! Opening Output File: 'outdir' in Command Line:
IN.LOG OUTDIR /F:ALL
"
[ -d outdir ] && [ -z "$(ls -A outdir)" ] || fail "outdir changed"

# A small file system of its own, full before the records end, and one
# mounted read-only: in a mount namespace where that can be had.
mount_ns() {  # mount_ns SCRIPT: runs SCRIPT in a private mount namespace
  if [ "$(id -u)" -eq 0 ]; then
    unshare --mount bash -c "$1"
  else
    unshare --user --map-root-user --mount bash -c "$1"
  fi
}
if command -v unshare > /dev/null && mount_ns 'mkdir -p /tmp/.lorvex-ns-probe.$$ && mount -t tmpfs -o size=64k none /tmp/.lorvex-ns-probe.$$; s=$?; umount /tmp/.lorvex-ns-probe.$$ 2> /dev/null; rmdir /tmp/.lorvex-ns-probe.$$; exit $s' > /dev/null 2>&1; then
  new_case output_file_system_full
  seq 1 200000 > in.log
  mkdir small
  # The run in the namespace sees the small file system; what it wrote is
  # copied out before the namespace ends.
  snapshot small > ../before
  mount_ns "mount -t tmpfs -o size=64k none small || exit 99
    timeout -s KILL 60 env -i PATH=/usr/bin:/bin LORVEX_HOME=\$PWD HOME=\$PWD \
      ${ASAN_OPTIONS+ASAN_OPTIONS=\"$ASAN_OPTIONS\"} \
      '$lorvex' in.log small/out.csv /F:ALL > ../stdout 2> ../stderr
    echo \$? > ../status
    cp small/out.csv ../written 2> /dev/null
    umount small"
  snapshot small > ../after
  status=$(cat ../status)
  cp ../stderr "$root/.stderr"
  cp ../stdout "$root/.stdout"
  want_status 1
  want_stderr "ERROR! Writing Output File: 'small/out.csv'
No space left on device
"
  want_no_stdout
  cmp -s ../before ../after || fail "files other than the output changed"
  # What was written is the start of the records, not something else.
  size=$(wc -c < ../written)
  awk '{ printf "%s\r\n", $0 } END { printf "\r\n" }' in.log | head -c "$size" > want
  [ "$size" -gt 0 ] || fail "nothing was written before the file system was full"
  cmp -s ../written want || fail "the bytes written are not the start of the records"

  new_case output_read_only_file_system
  printf 'a\r\n' > in.log
  mkdir ro
  snapshot ro > ../before
  mount_ns "mount -t tmpfs -o size=64k none ro || exit 99
    printf 'older records\r\n' > ro/out.csv
    mount -o remount,ro ro || exit 99
    timeout -s KILL 60 env -i PATH=/usr/bin:/bin LORVEX_HOME=\$PWD HOME=\$PWD \
      ${ASAN_OPTIONS+ASAN_OPTIONS=\"$ASAN_OPTIONS\"} \
      '$lorvex' in.log ro/out.csv /F:ALL > ../stdout 2> ../stderr
    echo \$? > ../status
    cp ro/out.csv ../written
    umount ro"
  snapshot ro > ../after
  status=$(cat ../status)
  cp ../stderr "$root/.stderr"
  cp ../stdout "$root/.stdout"
  want_status 1
  want_stderr "ERROR! Opening Output File: 'ro/out.csv' in Command Line:
IN.LOG RO/OUT.CSV /F:ALL
"
  want_no_stdout
  cmp -s ../before ../after || fail "files other than the output changed"
  printf 'older records\r\n' > want
  cmp -s ../written want || fail "the read-only output changed"
else
  skip "output_file_system_full, output_read_only_file_system: no private mount namespace with tmpfs here (unshare)"
fi

# --- routines ---------------------------------------------------------------

# A routine of routine_lines entries: a LINE and a TRUE, named, over and over.
new_case routine_100k_lines
awk -v n="$routine_lines" 'BEGIN {
  print "[BIG]"; print "FIND,x,0"
  for (i = 1; i <= n / 2; i++) { print "LINE,a,L" i; print "TRUE,T" i }
  print "FEND"; print "" }' > big.ini
echo "9=BIG,big.ini" >> Lorvex.Ini
printf 'a\r\nb\r\n' > in.log
awk -v n="$routine_lines" 'BEGIN {
  for (i = 1; i <= n / 2; i++) printf "%sL%d,T%d", (i > 1 ? "," : ""), i, i; printf "\r\n"
  for (i = 1; i <= n / 2; i++) printf "%sa,1", (i > 1 ? "," : ""); printf "\r\n"
  for (r = 0; r < 2; r++) { for (i = 1; i <= n / 2; i++) printf "%s,1", (i > 1 ? "," : ""); printf "\r\n" } }' > want
run 60 out in.log out /F:BIG /H:1
ok
want_file out want

# Groups nested nesting deep: each APND (or FRST) takes the next group as its
# one member, down to a TRUE. APND goes on after the last entry its member
# took, so the whole nest is one field, the TRUE's text. FRST always goes on
# after its own members, so every second FRST starts a field of its own: the
# FRSTs at entries 1, 3, 5, ... and the TRUE give nesting / 2 + 1 fields.
new_case nested_groups
for g in APND FRST; do
  awk -v n="$nesting" -v g="$g" 'BEGIN {
    print "[NEST]"; print "FIND,x,0"
    for (i = 0; i < n; i++) print g ",1"
    print "TRUE,X"; print "FEND"; print "" }' > "$g.ini"
done
echo "9=NEST,APND.ini" >> Lorvex.Ini
printf 'a\r\n' > in.log
printf '1\r\n1\r\n' > want
begin "nested_groups APND $nesting"
run 60 out in.log out /F:NEST
ok
want_file out want
rm -f out
# A FRST goes on where its members end: the whole nest is one field.
sed -i 's/^9=NEST,APND.ini$/9=NEST,FRST.ini/' Lorvex.Ini
begin "nested_groups FRST $nesting"
run 60 out in.log out /F:NEST
ok
want_file out want
rm -f out
# The header line and the JSON keys name the one field the whole nest gives.
for g in FRST APND; do
  sed -i "s/^9=NEST,.*\.ini$/9=NEST,$g.ini/" Lorvex.Ini
  begin "nested_groups $g $nesting header"
  run 60 out in.log out /F:NEST /H:1
  ok
  printf 'X\r\n1\r\n1\r\n' > want_header
  want_file out want_header
  rm -f out
  begin "nested_groups $g $nesting JSON"
  run 60 out in.log out /F:NEST /O:4
  ok
  printf '{"X":"1"}\n{"X":"1"}\n' > want_json
  want_file out want_json
  rm -f out
done

# Many block ends over long ranges: each REND writes every entry before it,
# so block_ends REND blocks make as many ranges, which take block_ends^2 / 2
# fields together. What the writer keeps of their layouts is bounded: the
# run fits in a memory limit far below what keeping them all would take.
new_case many_block_ends
awk -v n="$block_ends" 'BEGIN {
  print "[MANY]"
  for (i = 0; i < n; i++) { print "FIND,,0"; print "TRUE"; print "REND" }
  print "" }' > many.ini
echo "9=MANY,many.ini" >> Lorvex.Ini
printf 'a\r\n' > in.log
# Two passes (the line's and the end's), each REND k writing k TRUE texts.
awk -v n="$block_ends" 'BEGIN {
  for (p = 0; p < 2; p++) for (k = 1; k <= n; k++) {
    for (i = 1; i < k; i++) printf "1,"; printf "1\r\n" } }' > want
if [ "$sanitized" = 1 ]; then
  run 60 out in.log out /F:MANY
else
  printf '#!/bin/sh\nulimit -v 120000 && exec "%s" "$@"\n' "$lorvex" > "$root/limited"
  chmod +x "$root/limited"
  unlimited=$lorvex lorvex=$root/limited
  run 60 out in.log out /F:MANY
  lorvex=$unlimited
fi
ok
want_file out want

# Number operands and switch values beyond 16 bits saturate: -32769, -1e30
# and -1e999999 read as -32768; 32768, 1e30, 1e999999 and a hexadecimal
# number of 80 bits as 32767. Each routine below holds
# one number operand, @; run with a value beyond the range it must give the
# same records, messages and status as with the value it saturates to, and
# with the bounds themselves it must end normally.
new_case number_operands
cat > ops.log <<'EOF'
[Mon Oct 09 18:00:36 2000] You hit a rat for 2 points of damage.
x=12;y=0x1F;name=Lumo;
a line with a and b
zone=Harbor;
Lumo,Cleric

last a line
EOF
printf 'Lumo,Cleric\r\nYOU,Warrior\r\n' > classes.csv
templates=(
  'ONGO,@|LINE,a,L|ONGO,@|TRUE,T'
  'NOGO,@|LINE,zzz,L|NOGO,@|TRUE,T'
  'ONEA,@|EACH,a,=,;,E|ONEA,@|TRUE,T'
  'NOEA,@|EACH,zzz,=,;,E|NOEA,@|TRUE,T'
  'ONFI,@|ONFI,@|TRUE,T'
  'NOFI,@|NOFI,@|TRUE,T'
  'ONUN,@|UNTL,zone|ONUN,@|TRUE,T|UEND'
  'NOUN,@|UNTL,zone|NOUN,@|TRUE,T|UEND'
  'FIND|!FIND,a,@|MSTR,1,5'
  'SKIP|SKIP,a,@|MSTR,1,5'
  'LNLT|LEND|LNLT,@|MSTR,0,-1|UPTO,;'
  'LNRT|HOME|LNRT,@|MSTR,0,-1|UPTO,;'
  'MSTR A|MSTR,@,-1|MSTR,@,5|MSTR,@,0'
  'MSTR B|MSTR,1,@|MSTR,-3,@|MSTR,0,@'
  'NEXT|NEXT,@,=,;|NEXT,@'
  'PREV|PREV,@,=,;|PREV,@'
  'XIST A|XIST,a,@,0|XIST,zone,@,3'
  'XIST B|XIST,a,0,@|XIST,zone,-3,@'
  'APND|APND,@|MSTR,1,3|MSTR,4,6|TRUE'
  'FRST|FRST,@|MSTR,40,50|MSTR,1,3|TRUE'
  'IGNR|IGNR,@|MSTR,1,3|MSTR,4,6|TRUE'
  'LKUP A|LKUP,@,1,classes.csv|UPTO,@,|LKUP,@,1,classes.csv|MSTR,1,4'
  'LKUP B|LKUP,2,@,classes.csv|MSTR,1,4'
  'SLCT|SLCT,@,none,lumo;you;x=12|UPTO,;'
  'VALU|VALU,@,C|MSTR,1,3|VALU,@,BASIC|MSTR,1,3|VALU,@|MSTR,1,3'
  'CONC|MSTR,1,3|CONC,@|CONC,1;@|TRUE'
  'OPTS /L|OPTS,/O,1|OPTS,/L,@|MSTR,1,20'
  'OPTS /O|OPTS,/O,@|MSTR,1,20|TRUE'
  'OPTS /C|OPTS,/C,@|LINE,LUMO,L'
  'OPTS /I|OPTS,/I,@|MSTR,1,20'
  'OPTS /E|OPTS,/E,@|MSTR,1,20'
)
values=(-32768 32767 -32769 32768 1e30 -1e30 1e999999 -1e999999 '&HFFFFFFFFFFFFFFFFFFFF')
sat() {  # the value a number saturates to
  case $1 in
    -32769|-1e30|-1e999999) echo -32768 ;;
    32768|1e30|1e999999|'&H'*) echo 32767 ;;
    *) echo "$1" ;;
  esac
}
# ops_run LABEL ROUTINE VALUE [SWITCH...]: the routine with @ replaced by
# VALUE; the streams and output of the run land in res.VALUE.*
ops_run() {
  local label=$1 body=$2 value=$3
  shift 3
  {
    echo "[OPS]"
    # A body starting with "!" has its own FIND; the others find every line.
    case $body in '!'*) body=${body#!} ;; *) echo "FIND,x,0" ;; esac
    tr '|' '\n' <<< "${body//@/"$value"}"
    echo "FEND"
    echo
  } > ops.ini
  run 60 "res.$value.out" ops.log "res.$value.out" /F:OPS "$@"
  echo "$status" > "res.$value.status"
  cp "$root/.stderr" "res.$value.err"
  cp "$root/.stdout" "res.$value.stdout"
}
echo "9=OPS,ops.ini" >> Lorvex.Ini
check_values() {  # check_values LABEL BODY [SWITCH...]
  local label=$1 body=$2 v s
  shift 2
  for v in "${values[@]}"; do
    begin "number_operands $label = $v"
    ops_run "$label" "$body" "$v" "$@"
    checked
    [ "$(cat res.$v.status)" -eq 0 ] || fail "status $(cat res.$v.status): $(head -c 300 res.$v.err)"
    [ -s "res.$v.err" ] && fail "message: $(head -c 300 res.$v.err)"
    s=$(sat "$v")
    if [ "$s" != "$v" ]; then
      cmp -s "res.$v.out" "res.$s.out" || fail "records differ from those with $s"
    fi
  done
  rm -f res.*
}
for t in "${templates[@]}"; do
  label=${t%%|*}
  body=${t#*|}
  check_values "$label" "$body"
done
# Switches with a number value.
for sw in /C /I /O /E /L /H /R; do
  check_values "switch $sw" 'MSTR,1,30,Text|TRUE,T' "$sw:@"
done
# A number value in Lorvex.Ini.
cp Lorvex.Ini Lorvex.Ini.orig
for v in "${values[@]}"; do
  begin "number_operands MAXFIELDSIZE=$v"
  sed "s/^\[OPTIONS\]\$/[OPTIONS]\nOUTPUTFORMAT=FIXED\nMAXFIELDSIZE=${v//&/\\&}/" Lorvex.Ini.orig > Lorvex.Ini
  run 60 "res.$v.out" ops.log "res.$v.out" /F:ALL
  ok
  s=$(sat "$v")
  if [ "$s" != "$v" ]; then
    cmp -s "res.$v.out" "res.$s.out" || fail "records differ from those with $s"
  fi
done
rm -f res.*

# A CONC that doubles its own text passes the 256 MiB limit on the line
# holding boom: the records before it are written, then the message. (The
# CONC after the last field gives the record one more, empty, field.)
new_case conc_runaway
printf 'ok\r\nboom\r\nlater\r\n' > in.log
run 120 out in.log out /F:RUNAWAY
want_status 1
want_stderr "ERROR! Field Text Too Long in Routine Entry 3
"
want_no_stdout
printf 'ok,,\r\n' > want
want_file out want

# --- lookup files that are no plain files -----------------------------------

new_case lookup_directory
mkdir classes.dir
printf 'Lumo hit\r\n' > in.log
run 30 out in.log out /F:CLASSDIR
want_status 0
want_stderr "WARNING! Couldn't Open Lookup File 'classes.dir'
"
want_no_stdout
printf 'LUMO HIT\r\n\r\n' > want
want_file out want

if command -v mkfifo > /dev/null; then
  new_case lookup_fifo
  printf 'Lumo hit\r\n' > in.log
  # A FIFO whose writer ends: it is read like a file.
  mkfifo classes.fifo
  printf '"LUMO HIT",Cleric\r\n' > classes.fifo &
  bg_pids+=($!)
  begin "lookup_fifo finite"
  run 30 out in.log out /F:CLASSFIFO
  ok
  printf 'Cleric\r\n\r\n' > want
  want_file out want
  rm -f out
  # A FIFO that never ends: past the size limit it counts as a file that
  # cannot be opened.
  yes 'Somebody,Else' > classes.fifo 2> /dev/null &
  bg_pids+=($!)
  begin "lookup_fifo endless"
  run 120 out in.log out /F:CLASSFIFO
  want_status 0
  want_stderr "WARNING! Couldn't Open Lookup File 'classes.fifo'
"
  want_no_stdout
  printf 'LUMO HIT\r\n\r\n' > want
  want_file out want
else
  skip "lookup_fifo: needs mkfifo"
fi

# --- configuration files ----------------------------------------------------

if [ "$have_python" = 1 ]; then
  new_case config_random_bytes
  python3 -c 'import random
r = random.Random(3)
open("Lorvex.Ini", "wb").write(bytes(r.randrange(256) for _ in range(200000)))'
  printf 'a\r\n' > in.log
  run 30 out in.log out /F:ALL
  want_status 1
  want_stderr "Couldn't Find Routine: 'ALL'
"
  want_absent out
else
  skip "config_random_bytes: needs python3 to generate the bytes"
fi

# Many option lines: each key takes its last value.
new_case config_option_lines
awk -v n="$option_lines" 'BEGIN {
  print "[OPTIONS]"
  for (i = 0; i < n / 2; i++) { print "OUTPUTFORMAT=JSON"; print "MAXFIELDSIZE=" (i % 50) }
  print "OUTPUTFORMAT=FIXED"; print "MAXFIELDSIZE=3"; print ""
  print "[ROUTINES]"; print "FUNCTIONS"; print "1=ALL,routines.ini" }' > Lorvex.Ini
printf 'abcdef\r\n' > in.log
run 60 out in.log out /F:ALL
ok
printf 'abc\r\n\r\n' > want
want_file out want

# Many routines, listed and in one routine file: the last one is found.
new_case config_many_routines
awk -v n="$routines" 'BEGIN {
  print "[OPTIONS]"; print ""; print "[ROUTINES]"; print "FUNCTIONS"
  for (i = 1; i <= n; i++) print i "=R" i ",many.ini" }' > Lorvex.Ini
awk -v n="$routines" 'BEGIN {
  for (i = 1; i <= n; i++) { print "[R" i "]"; print "FIND,x,0"; print "LINE,,R" i; print "FEND"; print "" } }' > many.ini
printf 'a\r\n' > in.log
begin "config_many_routines last"
run 60 out in.log out "/F:R$routines" /H:1
ok
printf 'R%s\r\na\r\n\r\n' "$routines" > want
want_file out want
rm -f out
begin "config_many_routines missing"
run 60 out in.log out /F:NOPE
want_status 1
want_stderr "Couldn't Find Routine: 'NOPE'
"
want_absent out

# --- long switch values and file names --------------------------------------

new_case long_values
printf 'ab\r\n' > in.log
long=$(head -c 100000 /dev/zero | tr '\0' s)
LONG=$(head -c 100000 /dev/zero | tr '\0' S)
begin "long_values /F:"
run 30 out in.log out "/F:$long"
want_status 1
want_stderr "Couldn't Find Routine: '$LONG'
"
want_absent out
begin "long_values /S:"
run 30 out in.log out /F:TWO /O:2 "/S:$long"
ok
printf 'a%sb\r\n%s\r\n' "$LONG" "$LONG" > want
want_file out want
rm -f out
begin "long_values /X1:"
run 30 out in.log out /F:TRUTH "/X1:$long"
ok
printf '%s\r\n%s\r\n' "$LONG" "$LONG" > want
want_file out want
rm -f out
begin "long_values /T:"
run 30 out in.log out /F:ALL /R:1 /O:1 "/T:$long"
ok
printf 'ab\r\n\r\n' > want
want_file out want
rm -f out
# File names too long for the system: the usual open messages.
name=$(head -c 5000 /dev/zero | tr '\0' n)
NAME=$(head -c 5000 /dev/zero | tr '\0' N)
begin "long_values source name"
run 30 out "$name" out /F:ALL
want_status 1
want_stderr "ERROR! Opening Source File: '$name' in Command Line:
$NAME OUT /F:ALL
"
want_absent out
begin "long_values output name"
run 30 "$name" in.log "$name" /F:ALL
want_status 1
want_stderr "ERROR! Opening Output File: '$name' in Command Line:
IN.LOG $NAME /F:ALL
"
# A long path that the system takes: folders of 250-byte names.
part=$(head -c 250 /dev/zero | tr '\0' d)
deep=$part
for i in 1 2 3 4 5 6 7 8 9 10 11 12 13; do deep=$deep/$part; done
mkdir -p "$deep"
cp in.log "$deep/in.log"
begin "long_values long path"
run 30 "$deep/out" "$deep/in.log" "$deep/out" /F:ALL
ok
printf 'ab\r\n\r\n' > want
want_file "$deep/out" want

begin ""
exit $failed
