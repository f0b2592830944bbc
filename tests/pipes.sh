#!/usr/bin/env bash
# Runs lorvex between pipes, which the end-to-end cases cannot express:
#
#   pipes.sh <lorvex binary>
#
# - a reader that closes the output pipe early ends lorvex quietly, by the
#   pipe signal;
# - "-" reads standard input from a pipe;
# - records of lines that have arrived are shown while the pipe is still
#   open (the output is flushed before a read that may wait);
# - a line too long for memory ends the run with a message;
# - a non-blocking pipe handed over as standard input or output is waited
#   for, without a failure and without a lost byte;
# - a source that trickles in gives the records of the same bytes in a file.
# A check that cannot run here (a tool missing, a sanitizer build that
# cannot start under a memory limit) prints "SKIPPED: <check>: <reason>"
# and is not counted as passed. Exits 0 when every check that ran passed,
# 1 otherwise.
set -u

lorvex=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
dir=$(mktemp -d) || exit 2
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 2
export LORVEX_HOME=$dir

cat > Lorvex.Ini <<'EOF'
[OPTIONS]

[ROUTINES]
FUNCTIONS
1=ALL,routines.ini
EOF
cat > routines.ini <<'EOF'
; ALL: one record per line, the whole line as its one field.
[ALL]
FIND,x,0
MSTR,-32768,-1,Line
FEND

EOF

failed=0
fail() {
  echo "FAILED: $*" >&2
  failed=1
}
skip() {
  echo "SKIPPED: $*"
}

# A closed output pipe: the records go on far past what the pipe holds.
seq 1 300000 > big.log
"$lorvex" big.log /F:ALL 2> err | head -n 1 > first
status=${PIPESTATUS[0]}
[ "$status" -eq 141 ] || fail "closed pipe: status $status, not the pipe signal (141)"
[ "$(od -An -c first | tr -s ' ')" = " 1 \r \n" ] || fail "closed pipe: first record $(od -An -c first)"
[ -s err ] && fail "closed pipe: message $(cat err)"

# Standard input from a pipe.
printf 'a\r\nb\r\n' | "$lorvex" - /F:ALL > out 2> err
status=$?
[ "$status" -eq 0 ] || fail "stdin pipe: status $status"
printf 'a\r\nb\r\n\r\n' > want
cmp -s out want || fail "stdin pipe: output $(od -An -c out)"
[ -s err ] && fail "stdin pipe: message $(cat err)"

# The first record must come out while its writer still holds the pipe
# open: the writer sends its second line only after the reader has seen the
# first record. Without the flush the three would wait on each other until
# the time limit ends lorvex.
if command -v timeout > /dev/null && command -v mkfifo > /dev/null; then
  mkfifo ack
  { printf 'first\n'; read -r _ < ack; printf 'second\n'; } |
    timeout 60 "$lorvex" - /F:ALL 2> err |
    { IFS= read -r line; printf '%s\n' "$line" > seen; echo go > ack; cat > rest; }
  statuses=("${PIPESTATUS[@]}")
  [ "${statuses[1]}" -eq 0 ] || fail "slow pipe: status ${statuses[1]}"
  printf 'first\r\n' > want
  cmp -s seen want || fail "slow pipe: first record $(od -An -c seen)"
  printf 'second\r\n\r\n' > want
  cmp -s rest want || fail "slow pipe: later records $(od -An -c rest)"
  [ -s err ] && fail "slow pipe: message $(cat err)"
else
  skip "slow pipe: needs timeout and mkfifo"
fi

# Pipes the caller left non-blocking: reads and writes that would block are
# waited for. The writer pauses between lines, so the reads find the pipe
# empty; the output is far more than a pipe holds, and its reader starts
# late, so the writes find the pipe full.
if command -v python3 > /dev/null; then
  nonblocking() {  # nonblocking FD COMMAND...: runs COMMAND with FD non-blocking
    python3 -c 'import fcntl, os, sys
fd = int(sys.argv[1])
fcntl.fcntl(fd, fcntl.F_SETFL, fcntl.fcntl(fd, fcntl.F_GETFL) | os.O_NONBLOCK)
os.execv(sys.argv[2], sys.argv[2:])' "$@"
  }
  { printf 'a\n'; sleep 0.2; printf 'b\n'; sleep 0.2; printf 'c\n'; } |
    nonblocking 0 "$lorvex" - /F:ALL > out 2> err
  status=$?
  [ "$status" -eq 0 ] || fail "non-blocking stdin: status $status"
  printf 'a\r\nb\r\nc\r\n\r\n' > want
  cmp -s out want || fail "non-blocking stdin: output $(od -An -c out | head -n 5)"
  [ -s err ] && fail "non-blocking stdin: message $(cat err)"

  "$lorvex" big.log want /F:ALL
  nonblocking 1 "$lorvex" big.log /F:ALL 2> err | { sleep 0.3; cat; } > out
  status=${PIPESTATUS[0]}
  [ "$status" -eq 0 ] || fail "non-blocking stdout: status $status"
  cmp -s out want || fail "non-blocking stdout: $(wc -c < out) bytes of $(wc -c < want)"
  [ -s err ] && fail "non-blocking stdout: message $(cat err)"
else
  skip "non-blocking stdin and stdout: needs python3 to set the flag"
fi

# An endless source without a line end: the line cannot fit in memory. The
# run must end with a message and status 1, not by a signal. (A sanitizer
# build cannot start under a memory limit at all; the check is skipped.)
if [ ! -e /dev/zero ]; then
  skip "endless line: no /dev/zero"
elif ! { (ulimit -v 600000 && exec "$lorvex" --version) > /dev/null 2>&1; } 2> /dev/null; then
  skip "endless line: the binary cannot start under a 600 MB memory limit (a sanitizer build)"
else
  (ulimit -v 600000 && exec "$lorvex" /dev/zero out /F:ALL /R:1) 2> err
  status=$?
  [ "$status" -eq 1 ] || fail "endless line: status $status"
  [ "$(cat err)" = "ERROR! Not Enough Memory" ] || fail "endless line: message $(cat err)"
fi

# A source that arrives 7 bytes at a time makes the reader refill its
# buffer in the middle of a pass, while captures of the lines around the
# current one are held: the records must be those of the same bytes read
# from a file, and a sanitizer build must see no freed text read. The
# lines are longer than a string keeps in place, and some are blank.
cat >> routines.ini <<'EOF'
; NEAR and NEAR2: captures of the lines behind and ahead of every line with
; a blank.
[NEAR]
FIND,' ',1
NEXT,1
PREV,3
FEND

[NEAR2]
FIND,' ',1
PREV,3
NEXT,2
NEXT,3
FEND

EOF
sed -i 's/^1=ALL,routines.ini$/&\n2=NEAR,routines.ini\n3=NEAR2,routines.ini/' Lorvex.Ini
x16=xxxxxxxxxxxxxxxx
y40=${x16}${x16}xxxxxxxx
y40=${y40//x/y}
near="xxxxxxx xxx $x16$x16
$y40 z
$y40 z
"$'\r'"
xxxxxxx xxx $x16$x16
$x16
 

xxxxxxx xxx $x16$x16


"$'\r'"
$y40 z
$x16
"$'\r\n\r'"
 
$y40 z
"$'\r\n'
printf '%s' "$near" > near.log
for routine in NEAR NEAR2; do
  for blanks in /I:0 /I:1; do
    what="trickle $routine $blanks"
    "$lorvex" near.log near.want /F:$routine $blanks 2> err || fail "$what: file run: $(cat err)"
    [ -s near.want ] || fail "$what: no records from the file"
    for ((i = 0; i < ${#near}; i += 7)); do
      printf '%s' "${near:i:7}"
      sleep 0.01
    done | "$lorvex" - near.out /F:$routine $blanks 2> err
    status=$?
    [ "$status" -eq 0 ] || fail "$what: status $status: $(head -c 300 err)"
    cmp -s near.out near.want || fail "$what: records differ from the file's"
  done
done

exit $failed
