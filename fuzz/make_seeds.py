#!/usr/bin/env python3
"""Writes the seed inputs of every fuzz target into OUT/<target>/.

    fuzz/make_seeds.py OUT [LOGS]

Seeds come from examples/, bench/routines.ini, the end-to-end cases in
tests/cases/ and, when LOGS (default ../shared/data/real/loghub next to the
repository) holds them, small pieces of real log samples run through a few
general routines. Each seed is laid out as its target reads it: parts
separated by the byte 0x1E (see the comment at the top of each target).
"""

import hashlib
import os
import re
import sys

SEP = b"\x1e"
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def read(path):
    with open(path, "rb") as f:
        return f.read()


def lines_of(data):
    return re.split(rb"\r\n|\r|\n", data)


class Seeds:
    def __init__(self, out):
        self.out = out
        self.count = {}

    def add(self, target, data, limit=16000):
        if len(data) > limit:
            return
        d = os.path.join(self.out, target)
        os.makedirs(d, exist_ok=True)
        name = hashlib.sha1(data).hexdigest()[:16]
        with open(os.path.join(d, name), "wb") as f:
            f.write(data)
        self.count[target] = self.count.get(target, 0) + 1


def sections(routine_file):
    """(name, text after the header up to the blank line that ends it)."""
    ls = lines_of(routine_file)
    found = []
    for i, line in enumerate(ls):
        m = re.match(rb"\s*\[([^\]]+)\]", line)
        if not m:
            continue
        body = []
        for other in ls[i + 1:]:
            if other.strip() == b"" or other.strip().startswith(b"["):
                break
            body.append(other)
        found.append((m.group(1), b"\r\n".join(body) + b"\r\n\r\n"))
    return found


def case_inputs(folder):
    """args, Lorvex.Ini, routine file, lookup file, source of a case."""
    def opt(name):
        p = os.path.join(folder, name)
        return read(p) if os.path.isfile(p) else None

    args = opt("args") or b""
    ini = opt("Lorvex.Ini") or opt("lorvex.ini") or b""
    routine = b""
    m = re.search(rb"=\s*[^,\r\n]*,\s*([^\r\n]+)", ini)
    if m:
        p = os.path.join(folder, m.group(1).strip().decode("latin-1"))
        if os.path.isfile(p):
            routine = read(p)
    lookup = b""
    for name in sorted(os.listdir(folder)):
        if name.endswith(".csv") and os.path.isfile(os.path.join(folder, name)):
            lookup = read(os.path.join(folder, name))
            break
    source = opt("stdin") or b""
    for arg in args.split(b"\n"):
        if arg and not arg.startswith(b"/") and not arg.startswith(b"-"):
            p = os.path.join(folder, arg.decode("latin-1"))
            if os.path.isfile(p):
                source = read(p)
            break
    return args, ini, routine, lookup, source


# General routines for any log text: every line, words, an UNTL loop, EACH
# and guards, the formatting commands, dates, and the line window.
GENERAL = b"""; general routines of the fuzz seeds
[ALL]
FIND,,0
LINE,,Line
MSTR,1,15,Head
XIST,error,-2,2,Err
PREV,1,' ',' ',Prev
NEXT,1,' ',' ',Next
FEND

[WORDS]
FIND,' ',1
HOME
FROM,' ',' ',W1
UPTO,' ',W2
BFOR,' ',' ',W3
AFTR,':',' ',W4
LAST,':',' ',' ',Sticky
ONUP,' ',W5
FEND

[LOOP]
UNTL,zzzz
LINE,,L
NOGO,1
ONST,Found
UEND

[GUARDS]
EACH,e,' ',' ',E
NOEA,3
TRUE,T
FALS
EEND
LINE,i,I
ONGO,2
LNRT,3
MSTR,2,6,Cut
REND

[FORMAT]
FIND,:,1
HOME
LNRT,-1
APND,2,Both
FROM,' ',' '
UPTO,' '
VALU,7,C
UPTO,' ',V
SLCT,1,none,INFO;WARN;ERROR;notice;error,Sel
UPTO,' '
LKUP,2,1,classes.csv,Class
UPTO,' '
FRST,2,First
UPTO,'='
UPTO,' '
IGNR,1
UPTO,' '
CONC,1;2;4
FEND

[DATES]
FIND,,0
HOME
LNRT,-1
DATE,D3 M3 D2 H2:N2:S2 Y4
FROM,[,],Apache
DATE,M3 D2 H2:N2:S2
MSTR,1,15,Syslog
DATE,Y2M2D2 H2N2S2
MSTR,1,13,Hdfs
DATE,M2-D2 H2:N2:S3
MSTR,1,18,Android
DATE,Y4-M2-D2 H2:N2:S2
MSTR,1,19,Windows
FEND

[WINDOW]
LINE,,A
LINC
LINE,,B
LDEC
PREV,2,' ',' ',P
FIND,,0
REND

[CHANGES]
OPTS,/S,;
OPTS,/X1,yes
LINE,,L
XIST,:,0,1,Colon
OPTS,/O,4
FIND,,0
REND

"""

GENERAL_INI = (b"[OPTIONS]\r\nCASESENSITIVE=0\r\n\r\n[ROUTINES]\r\nFUNCTIONS\r\n" +
               b"".join(b"%d=%s,general.ini\r\n" % (i + 1, n) for i, n in enumerate(
                   [b"ALL", b"WORDS", b"LOOP", b"GUARDS", b"FORMAT", b"DATES",
                    b"WINDOW", b"CHANGES"])) + b"\r\n")

CLASSES = b"You,Warrior\r\nINFO,Level one\r\n\"a gnoll\",Monster\r\nroot,admin\r\n"

SWITCHES = [
    [], [b"/O:4"], [b"/R:1"], [b"/E:1", b"/O:2", b"/S:;"],
    [b"/C:1", b"/I:0", b"/H:1"], [b"/O:1", b"/L:8", b"/H:1"],
    [b"/R:1", b"/T:\\n", b"/W:\\r"], [b"/O:3", b"/X0:no", b"/X1:yes"],
]


def pipeline(args, ini, routine, lookup, sizes, source):
    return SEP.join([args, ini, routine, lookup, sizes, source])


def main():
    out = sys.argv[1]
    logs = sys.argv[2] if len(sys.argv) > 2 else os.path.join(
        os.path.dirname(ROOT), "shared", "data", "real", "loghub")
    seeds = Seeds(out)

    routine_files = [read(os.path.join(ROOT, "examples", "routines.ini")),
                     read(os.path.join(ROOT, "bench", "routines.ini")), GENERAL]
    cases = os.path.join(ROOT, "tests", "cases")
    case_dirs = sorted(os.path.join(cases, d) for d in os.listdir(cases)
                       if os.path.isdir(os.path.join(cases, d)))
    for folder in case_dirs:
        for name in sorted(os.listdir(folder)):
            p = os.path.join(folder, name)
            if name.lower().endswith(".ini") and name.lower() != "lorvex.ini" \
                    and os.path.isfile(p):
                routine_files.append(read(p))

    # Log text: the sample logs of the cases and the examples, and pieces of
    # the real samples.
    texts = [read(os.path.join(ROOT, "examples", "sample.log"))]
    for folder in case_dirs:
        for name in ("in.log", "stdin"):
            p = os.path.join(folder, name)
            if os.path.isfile(p):
                texts.append(read(p))
    pieces = []
    if os.path.isdir(logs):
        for name in sorted(os.listdir(logs)):
            if not name.endswith(".log"):
                continue
            data = read(os.path.join(logs, name))
            ls = data.split(b"\n")
            for start in (0, len(ls) // 2):
                pieces.append(b"\n".join(ls[start:start + 25])[:3000])
    texts += pieces

    # compile: routine bodies.
    for rf in routine_files:
        for _, body in sections(rf):
            seeds.add("compile", body)

    # config: routine name, Lorvex.Ini, routine file.
    seeds.add("config", SEP.join([b"DAMAGE", read(os.path.join(ROOT, "examples", "Lorvex.Ini")),
                                  read(os.path.join(ROOT, "examples", "routines.ini"))]))
    for folder in case_dirs:
        args, ini, routine, _, _ = case_inputs(folder)
        m = re.search(rb"/F:([^\n]*)", args, re.I)
        if ini:
            seeds.add("config", SEP.join([m.group(1) if m else b"", ini, routine]))
    for name in (b"ALL", b"FORMAT", b"CHANGES"):
        seeds.add("config", SEP.join([name, GENERAL_INI, GENERAL]))

    # pipeline: the cases as they run, the examples, the general routines
    # over each piece of log text.
    for folder in case_dirs:
        args, ini, routine, lookup, source = case_inputs(folder)
        seeds.add("pipeline", pipeline(args.rstrip(b"\n"), ini, routine, lookup, b"", source))
        seeds.add("pipeline", pipeline(args.rstrip(b"\n"), ini, routine, lookup, b"\x05\x00\x40", source))
    ex = os.path.join(ROOT, "examples")
    seeds.add("pipeline", pipeline(b"sample.log\n/F:DAMAGE", read(os.path.join(ex, "Lorvex.Ini")),
                                   read(os.path.join(ex, "routines.ini")), b"", b"",
                                   read(os.path.join(ex, "sample.log"))))
    # The benchmark jobs over the game log, in both read modes, the source
    # also repeated past the read buffer (and once as one long line).
    bench = os.path.join(ROOT, "bench")
    game = read(os.path.join(ex, "sample.log"))
    for name in (b"DAMAGE", b"SPARSE", b"WINDOW", b"FORMAT"):
        for switches, sizes in (([], b""), ([b"/R:1"], b"\x03\x40"),
                                ([], b"\xff\x02\x90"), ([b"/R:1"], b"\xff\x81")):
            args = b"\n".join([b"big.log", b"/F:" + name] + switches)
            seeds.add("pipeline", pipeline(args, read(os.path.join(bench, "Lorvex.Ini")),
                                           read(os.path.join(bench, "routines.ini")),
                                           CLASSES, sizes, game))
    one_line = game.replace(b"\r", b" ").replace(b"\n", b" ")
    seeds.add("pipeline", pipeline(b"big.log\n/F:DAMAGE", read(os.path.join(ex, "Lorvex.Ini")),
                                   read(os.path.join(ex, "routines.ini")), b"",
                                   b"\xff\x05", one_line))
    k = 0
    for text in texts:
        for name in (b"ALL", b"WORDS", b"LOOP", b"GUARDS", b"FORMAT", b"DATES",
                     b"WINDOW", b"CHANGES"):
            switches = SWITCHES[k % len(SWITCHES)]
            k += 1
            args = b"\n".join([b"in.log", b"/F:" + name] + switches)
            # Now and then the source repeated past the reader's buffer.
            sizes = bytes([255, 3, 130]) if k % 16 == 0 else bytes([k % 7, 200, k % 100])
            seeds.add("pipeline", pipeline(args, GENERAL_INI, GENERAL, CLASSES,
                                           sizes, text[:4000]))

    # fields: routine, lookup file, ranges, captures from log lines.
    words = []
    for text in texts[:40]:
        for line in lines_of(text)[:3]:
            words += line.split(b" ")[:6]
    for i, rf in enumerate(routine_files):
        for j, (_, body) in enumerate(sections(rf)):
            caps = words[(i + j) % max(1, len(words)):][:12]
            seeds.add("fields", SEP.join([body, CLASSES, b"\x00\x05\xfe\x03"] + caps))

    # format: pattern, notation, texts.
    patterns = [b"D3 M3 D2 H2:N2:S2 Y4", b"M2/D2/Y4 H2:N2:S2", b"M4 D1, Y4", b"Y2M2D2 H2N2S2",
                b"M2-D2 H2:N2:S3", b"Y4-M2-D2 H2:N2:S2", b"H1:N1 AP", b"H2:N2 AM", b"D4, M4 D2",
                b"M3 D2 H2:N2:S2"]
    for rf in routine_files:
        for line in lines_of(rf):
            m = re.match(rb"\s*DATE,(.*)$", line, re.I)
            if m and m.group(1).strip(b"'\""):
                patterns.append(m.group(1).strip(b"'\""))
    stamps = [b"Mon Oct 09 12:34:56 2000", b"10/09/2000 14:05:07", b"September 9, 2000",
              b"081109 203615", b"03-17 16:13:38.811", b"2016-09-28 04:30:30", b"12:30 PM",
              b"12:30 P.M.", b"Friday, June 14", b"Jun 14 15:16:01"]
    for text in texts:
        for line in lines_of(text)[:2]:
            stamps.append(line[:32])
    values = [b"&H1F", b" &o17", b"0x1f", b"017", b"12.5", b"-3", b"1e300", b"9" * 30, b"abc", b""]
    notations = [b"BASIC", b"C", b"ASM", b"", b"x"]
    for i, p in enumerate(patterns):
        group = [stamps[(i * 3 + j) % len(stamps)] for j in range(3)]
        seeds.add("format", SEP.join([p, notations[i % len(notations)]] + group +
                                     [values[i % len(values)]]))
    for i, v in enumerate(values):
        seeds.add("format", SEP.join([patterns[i % len(patterns)], notations[i % len(notations)], v]))

    # codec: bytes, escaped texts, quoting parts.
    seeds.add("codec", bytes(range(256)))
    seeds.add("codec", b"\\x41\\x4G\\n\\r\\t\\\\\\'\\101\\0\\")
    seeds.add("codec", b"a,b" + SEP + b";" + SEP + b"'" + SEP + b"E")
    seeds.add("codec", b"say \"hi\"\r\n" + SEP + b"\\t" + SEP + b"''" + SEP + b"C")
    for text in texts[:20]:
        seeds.add("codec", lines_of(text)[0][:200])

    # find: flags, needle length, needle, hay.
    for text in texts:
        for line in lines_of(text)[:4]:
            ws = line.split(b" ")
            if len(ws) < 2:
                continue
            needle = ws[len(ws) // 2][:60]
            seeds.add("find", bytes([len(line) % 256, len(needle)]) + needle + line)
            seeds.add("find", bytes([7, len(needle)]) + needle.lower() + line.upper() * 2)

    for target in sorted(seeds.count):
        print("%s: %d seeds" % (target, seeds.count[target]))


if __name__ == "__main__":
    main()
