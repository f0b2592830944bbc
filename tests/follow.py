#!/usr/bin/env python3
"""Live logs, end to end: --follow and interrupts.

    follow.py <lorvex binary>

- a followed file gives each record as soon as its lines are written, in
  text and raw-byte reading; a line without its line end, and a line that a
  routine reads ahead, wait for their ends;
- the file truncated, rotated (renamed, a new file made, the old one still
  written a little), and missing for a while: no line lost or given twice;
- --follow with "-" as the source, and the FOLLOW key of Lorvex.Ini;
- SIGINT, SIGTERM and SIGHUP end a followed run, a run that waits on a pipe
  and a run busy on a large file: exactly the records of the lines before
  the signal (never the record of the end of the source), ending on a record
  boundary, and the program ends by the signal;
- an idle follow uses almost no processor time.

Every wait for a record has a time limit, so a fault fails instead of
hanging. Exits 0 when every check passed, 1 otherwise.
"""

import os
import select
import signal
import subprocess
import sys
import tempfile
import time

LORVEX = os.path.abspath(sys.argv[1])
WAIT = float(os.environ.get("FOLLOW_WAIT", "20"))  # seconds a record may take to come (a sanitizer build is slow)

INI = """[OPTIONS]
{options}
[ROUTINES]
FUNCTIONS
1=ALL,routines.ini
2=PAIR,routines.ini

"""
ROUTINES = """; ALL: one record per line, the whole line.
[ALL]
FIND,x,0
MSTR,-32768,-1,Line
FEND

; PAIR: every line with the value of the line after it.
[PAIR]
FIND,x,0
MSTR,-32768,-1,Line
NEXT,1,=,;
FEND

"""

failed = False
case = ""
case_failed = False


def fail(what):
    global failed, case_failed
    failed = case_failed = True
    print(f"FAILED: {case}: {what}", flush=True)


def begin(name):
    """The checks that follow are those of name; the case before is
    reported "ok" when nothing in it failed."""
    global case, case_failed
    if case and not case_failed:
        print(f"ok: {case}", flush=True)
    case, case_failed = name, False


def default_signals():
    # The parent may have left them ignored (a background job); the program
    # keeps an ignored signal ignored, as it should.
    for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGPIPE):
        signal.signal(sig, signal.SIG_DFL)


class Run:
    """lorvex with its standard output read as it comes."""

    def __init__(self, args, cwd, stdin=subprocess.DEVNULL):
        self.proc = subprocess.Popen(
            [LORVEX] + args, cwd=cwd, stdin=stdin, stdout=subprocess.PIPE,
            stderr=subprocess.PIPE, preexec_fn=default_signals,
            env=dict(os.environ, LORVEX_HOME=cwd))
        self.out = b""

    def read_until(self, size):
        """Reads until size bytes have come in all, the output ends or the
        time is up; returns what came."""
        end = time.monotonic() + WAIT
        fd = self.proc.stdout.fileno()
        while len(self.out) < size:
            left = end - time.monotonic()
            if left <= 0 or not select.select([fd], [], [], left)[0]:
                break
            data = os.read(fd, 65536)
            if not data:
                break
            self.out += data
        return self.out

    def expect(self, want, what):
        """The output so far must be want (it may come in pieces)."""
        got = self.read_until(len(want))
        if got != want:
            fail(f"{what}: output {got[-200:]!r}, want {want[-200:]!r}")
            return False
        return True

    def end(self, sig=None):
        """Sends sig (or nothing) and returns the status, the rest of the
        output and the messages."""
        if sig is not None:
            self.proc.send_signal(sig)
        try:
            rest, err = self.proc.communicate(timeout=WAIT)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            rest, err = self.proc.communicate()
            fail("the run did not end")
        self.out += rest
        return self.proc.returncode, err

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.communicate()


def skip(why):
    """The case cannot run here: said so, and not reported "ok"."""
    global case
    print(f"SKIPPED: {case}: {why}", flush=True)
    case = ""


def new_case(name, options=""):
    begin(name)
    d = tempfile.mkdtemp(dir=ROOT)
    with open(os.path.join(d, "Lorvex.Ini"), "w") as f:
        f.write(INI.format(options=options))
    with open(os.path.join(d, "routines.ini"), "w") as f:
        f.write(ROUTINES)
    return d


def append(path, data):
    with open(path, "ab") as f:
        f.write(data)


def ends_by(run, sig, want):
    """Sends sig; the run must end by it with exactly want written and no
    message."""
    status, err = run.end(sig)
    if status != -sig:
        fail(f"status {status}, not the end by signal {int(sig)}")
    if run.out != want:
        fail(f"output after the signal {run.out[-200:]!r}, want "
             f"{want[-200:]!r}")
    if err:
        fail(f"message {err!r}")


def records(lines, end=b"\r\n"):
    return b"".join(line + end for line in lines)


def follow_appended(mode):
    d = new_case(f"records as lines are appended ({mode or 'text'})")
    log = os.path.join(d, "game.log")
    # Raw bytes are cut at CR LF (the default terminator), text lines at
    # either.
    binary = ["/R:1"] if mode else []
    nl = b"\r\n" if mode else b"\n"
    with open(log, "wb") as f:
        f.write(b"one" + nl)
    run = Run(["--follow", "game.log", "/F:ALL"] + binary, d)
    try:
        want = records([b"one"])
        run.expect(want, "the line there at the start")
        for line in (b"two", b"three"):
            append(log, line + nl)
            want += records([line])
            run.expect(want, f"appended {line!r}")
        # A line written in pieces is one line: the record comes whole.
        append(log, b"fo")
        append(log, b"ur")
        if mode:
            append(log, b"\r")  # half the terminator
        append(log, b"\nfive" + nl)
        want += records([b"four", b"five"])
        run.expect(want, "a line written in pieces")
        # The last line, without its end, is not written at the interrupt.
        append(log, b"six, half")
        ends_by(run, signal.SIGINT, want)
    finally:
        run.kill()


def follow_read_ahead():
    d = new_case("a line read ahead waits for its line")
    log = os.path.join(d, "game.log")
    with open(log, "wb") as f:
        f.write(b"a=1;\n")
    run = Run(["--follow", "game.log", "/F:PAIR"], d)
    try:
        append(log, b"b=2;\n")
        want = b"a=1;,2\r\n"
        run.expect(want, "the first line, once the second is there")
        append(log, b"c=3;\n")
        want += b"b=2;,3\r\n"
        run.expect(want, "the second line, once the third is there")
        # The third line's pass waits for the fourth: the interrupt writes
        # nothing more (no record of c with an empty next value).
        ends_by(run, signal.SIGTERM, want)
    finally:
        run.kill()


def follow_by_name():
    d = new_case("truncation, rotation and a missing name")
    log = os.path.join(d, "game.log")
    with open(log, "wb") as f:
        f.write(b"1 first file\n2 first file\n3 first file\n")
    run = Run(["--follow", "game.log", "/F:ALL"], d)
    try:
        want = records([b"1 first file", b"2 first file", b"3 first file"])
        run.expect(want, "the first file")
        # Truncated and written anew, shorter than what was read.
        with open(log, "wb") as f:
            f.write(b"4 again\n")
        want += records([b"4 again"])
        run.expect(want, "after the truncation")
        append(log, b"5 again\n")
        want += records([b"5 again"])
        run.expect(want, "appended after the truncation")
        # Rotated: renamed, written a little more under its new name, a new
        # file made (empty at first) and written.
        os.rename(log, log + ".1")
        append(log + ".1", b"6 late in the old file\n")
        open(log, "wb").close()
        append(log + ".1", b"7 later in the old file\n")
        append(log, b"8 second file\n")
        want += records([b"6 late in the old file",
                         b"7 later in the old file", b"8 second file"])
        run.expect(want, "after the rotation")
        append(log, b"9 second file\n")
        want += records([b"9 second file"])
        run.expect(want, "appended to the new file")
        # The name missing for a while, then a new file under it.
        os.rename(log, log + ".2")
        append(log + ".2", b"10 while the name is missing\n")
        want += records([b"10 while the name is missing"])
        run.expect(want, "the old file while the name is missing")
        with open(log + ".tmp", "wb") as f:
            f.write(b"11 third file\n")
        os.rename(log + ".tmp", log)
        want += records([b"11 third file"])
        run.expect(want, "the file moved to the name")
        ends_by(run, signal.SIGHUP, want)
    finally:
        run.kill()


def follow_stdin_and_key():
    d = new_case("--follow with - as the source changes nothing")
    p = subprocess.run([LORVEX, "--follow", "-", "/F:ALL"], cwd=d,
                       input=b"a\nb\n", capture_output=True, timeout=WAIT,
                       env=dict(os.environ, LORVEX_HOME=d),
                       preexec_fn=default_signals)
    if p.returncode != 0 or p.stdout != b"a\r\nb\r\n\r\n" or p.stderr:
        fail(f"status {p.returncode}, output {p.stdout!r}, message "
             f"{p.stderr!r}")

    d = new_case("FOLLOW=1 in Lorvex.Ini follows", "FOLLOW=1\n")
    log = os.path.join(d, "game.log")
    with open(log, "wb") as f:
        f.write(b"x\n")
    run = Run(["game.log", "/F:ALL"], d)
    try:
        run.expect(b"x\r\n", "the line there at the start")
        append(log, b"y\n")
        run.expect(b"x\r\ny\r\n", "an appended line")
        ends_by(run, signal.SIGTERM, b"x\r\ny\r\n")
    finally:
        run.kill()


def interrupt_normal_runs():
    # A pipe that stays open: the read that waits comes back at the
    # signal, and the end of the source gives no record (ALL would write an
    # empty one).
    for sig in (signal.SIGINT, signal.SIGTERM):
        d = new_case(f"{signal.Signals(sig).name} while reading a pipe")
        r, w = os.pipe()
        run = Run(["-", "/F:ALL"], d, stdin=r)
        os.close(r)
        try:
            os.write(w, b"a\nb\nc, half")
            want = records([b"a", b"b"])
            run.expect(want, "the lines before the signal")
            ends_by(run, sig, want)
        finally:
            os.close(w)
            run.kill()

    # A large file: the signal comes while the scan is busy (or waits to
    # write). The records written are those of a run to the end, cut at a
    # record boundary, and without the end's record.
    d = new_case("SIGINT while scanning a large file")
    log = os.path.join(d, "big.log")
    with open(log, "wb") as f:
        f.write(b"".join(b"%d line of the big file\n" % i
                         for i in range(1, 400001)))
    full = subprocess.run([LORVEX, "big.log", "/F:ALL"], cwd=d,
                          capture_output=True, timeout=120,
                          env=dict(os.environ, LORVEX_HOME=d)).stdout
    run = Run(["big.log", "/F:ALL"], d)
    try:
        run.read_until(1)
        status, err = run.end(signal.SIGINT)
        if status != -signal.SIGINT:
            fail(f"status {status}, not the end by SIGINT")
        if not (run.out and len(run.out) < len(full) - 2 and
                full.startswith(run.out) and run.out.endswith(b"\r\n")):
            fail(f"{len(run.out)} bytes of {len(full)}, ending "
                 f"{run.out[-40:]!r}")
        if err:
            fail(f"message {err!r}")
    finally:
        run.kill()


def idle_follow():
    d = new_case("an idle follow")
    log = os.path.join(d, "game.log")
    with open(log, "wb") as f:
        f.write(b"x\n")
    run = Run(["--follow", "game.log", "/F:ALL"], d)
    try:
        run.expect(b"x\r\n", "the line there at the start")

        def cpu_ticks():
            with open(f"/proc/{run.proc.pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            return int(fields[11]) + int(fields[12])  # utime + stime

        if not os.path.exists(f"/proc/{run.proc.pid}/stat"):
            skip("no /proc")
            return
        before = cpu_ticks()
        time.sleep(2)
        used = (cpu_ticks() - before) / os.sysconf("SC_CLK_TCK")
        print(f"{case}: {used:.3f} s of processor time in 2 s", flush=True)
        if used >= 0.02 * 2:
            fail(f"{used:.3f} s of processor time in 2 s idle")
        ends_by(run, signal.SIGINT, b"x\r\n")
    finally:
        run.kill()


with tempfile.TemporaryDirectory() as ROOT:
    follow_appended("")
    follow_appended("raw")
    follow_read_ahead()
    follow_by_name()
    follow_stdin_and_key()
    interrupt_normal_runs()
    idle_follow()
    begin("")

sys.exit(1 if failed else 0)
