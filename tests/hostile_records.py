#!/usr/bin/env python3
"""The records the ALL routine of tests/hostile.sh must write for a source,
worked out from the reading and output rules, independently of the program:

    hostile_records.py SOURCE READMODE FORMAT [BLANKS] > expected

ALL is FIND,x,0 / MSTR,-32768,-1,Line / FEND: one record per line, holding
the line's last 32,768 bytes (the whole line for the sources used here).
READMODE is the /R: value (0 text lines, 1 raw bytes), FORMAT the /O: value
(0 CSV, 1 fixed, 2 delimited, 3 custom, 4 JSON Lines), BLANKS the /I: value
(default 1); the other switches keep their defaults, except that FORMAT may
be written "2q" for delimited output with /Q:" (quote mark a double quote).
"""
import re
import sys

CR, LF, NUL, CTRL_Z = 13, 10, 0, 26


def text_lines(data, skip_blank):
    """Text-line reading: Ctrl-Z ends the source, and CR LF, a lone CR and a
    lone LF each end a line (a CR and an LF count as one line end only when
    the LF is the very next byte); NUL bytes are dropped from the lines. A
    read that finds bytes left gives a line, even when nothing remains of
    them; the read that finds the source exhausted gives one more, empty,
    pass."""
    end = data.find(bytes([CTRL_Z]))
    if end >= 0:
        data = data[:end]
    pieces = re.split(rb"\r\n|\r|\n", data)
    if pieces[-1] == b"":
        pieces.pop()  # the source ends with a line end: no bytes left
    lines = [p.replace(b"\0", b"") for p in pieces]
    if skip_blank:
        lines = [l for l in lines if l]
    return lines + [b""]


def remove_white(line, white):
    """Raw-byte reading's white-space removal: each cut resumes the search
    one byte past the place of the cut."""
    if not white:
        return line
    out = bytearray(line)
    q = 0
    while True:
        w = out.find(white, q)
        if w < 0:
            return bytes(out)
        del out[w:w + len(white)]
        q = w + 1


def raw_lines(data, terminator, white, skip_blank):
    """Raw-byte reading: lines cut at the terminator, the white-space text
    removed; the bytes after the last terminator are the last line, read
    together with the end of the source, so it always gets a pass."""
    pieces = data.split(terminator)
    lines = [remove_white(p, white) for p in pieces]
    body, last = lines[:-1], lines[-1]
    if skip_blank:
        body = [l for l in body if l]
    return body + [last]


def csv_field(text):
    if any(c in text for c in b',"\r\n'):
        return b'"' + text.replace(b'"', b'""') + b'"'
    return text


def delimited_field(text, sep, quote):
    if not quote:
        return text
    if (sep and sep in text) or quote in text or b"\r" in text or b"\n" in text:
        return quote + text.replace(quote, quote + quote) + quote
    return text


def json_text(text):
    out = []
    i = 0
    short = {8: "\\b", 9: "\\t", 10: "\\n", 12: "\\f", 13: "\\r",
             34: '\\"', 92: "\\\\"}
    while i < len(text):
        b = text[i]
        if b in short:
            out.append(short[b])
            i += 1
        elif b < 32 or b == 127:
            out.append("\\u%04x" % b)
            i += 1
        elif b < 128:
            out.append(chr(b))
            i += 1
        else:
            n = 2 if 0xC2 <= b <= 0xDF else 3 if 0xE0 <= b <= 0xEF else \
                4 if 0xF0 <= b <= 0xF4 else 0
            try:
                if n == 0:
                    raise ValueError
                out.append(text[i:i + n].decode("utf-8"))
                i += n
            except ValueError:
                out.append("\\u%04x" % b)
                i += 1
    return "".join(out).encode("utf-8")


def main():
    source, mode, fmt = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    skip_blank = (int(sys.argv[4]) if len(sys.argv) > 4 else 1) != 0
    with open(source, "rb") as f:
        data = f.read()
    csv = fmt == "0"
    if mode == 0:
        lines = text_lines(data, skip_blank)
    else:
        lines = raw_lines(data, b"\r\n", b"\r" if csv else b"", skip_blank)
    out = sys.stdout.buffer
    for line in lines:
        field = line[-32768:]
        if csv:
            out.write(csv_field(field) + b"\r\n")
        elif fmt == "2q":
            out.write(delimited_field(field, b",", b'"') + b"\r\n")
        elif fmt == "4":
            out.write(b'{"Line":"' + json_text(field) + b'"}\n')
        else:  # fixed without a width, delimited without a quote mark, custom
            out.write(field + b"\r\n")


if __name__ == "__main__":
    main()
