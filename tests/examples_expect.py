#!/usr/bin/env python3
"""Works out the records of the real-log example routines of examples/.

The end-to-end cases tests/cases/example_* run those routines on parts of
real logs. Their expected output was not taken from lorvex: this script
splits the same logs with regular expressions, from what each routine is
meant to give, and writes the bytes lorvex must write.

    tests/examples_expect.py CASE_FOLDER        prints the expected output
    tests/examples_expect.py --check            compares every example case
"""
import json
import os
import re
import sys

MONTHS = "Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec".split()


def csv_field(text):
    if '"' in text or "," in text:
        return '"' + text.replace('"', '""') + '"'
    return text


def csv_records(header, rows):
    lines = [header] + [",".join(csv_field(f) for f in row) for row in rows]
    return "".join(line + "\r\n" for line in lines)


def log_lines(path):
    text = open(path, "rb").read().decode("ascii")
    return text.replace("\r\n", "\n").split("\n")


def apache(path):
    rows = []
    stamp = r"\[\w{3} (\w{3}) (\d\d) (\d\d):(\d\d):(\d\d) (\d{4})\]"
    pattern = re.compile(stamp + r" \[(\w+)\] (?:\[client ([^\]]*)\] )?(.*)$")
    for line in log_lines(path):
        if line == "":
            continue
        m = pattern.match(line)
        assert m, line
        mon, day, hh, mm, ss, year, level, client, message = m.groups()
        time = "%d/%d/%d %d:%d:%d" % (MONTHS.index(mon) + 1, int(day), int(year),
                                      int(hh), int(mm), int(ss))
        rows.append([time, level, client or "", message])
    return csv_records("Time,Level,Client,Message", rows)


def openssh(path):
    rows = []
    pattern = re.compile(r"(.{15}) \S+ sshd\[(\d+)\]: .*?Failed password for "
                         r"(invalid user )?(.*?) from (\S+) port (\d+) ")
    for line in log_lines(path):
        if "Failed password for " not in line:
            continue
        m = pattern.match(line)
        assert m, line
        time, pid, invalid, user, address, port = m.groups()
        rows.append([time, pid, user.strip(" "), "1" if invalid else "0",
                     address, port])
    return csv_records("Time,Pid,User,Invalid,Address,Port", rows)


def syslog(path):
    rows = []
    pattern = re.compile(r"(\w{3} [ \d]\d \d\d:\d\d:\d\d) (\S+) ([^\[ ]+)"
                         r"\[(\d+)\]: .*? rhost=(\S*) (?: user=(.*))?")
    for line in log_lines(path):
        if "authentication failure;" not in line:
            continue
        m = pattern.match(line)
        assert m, line
        time, host, service, pid, rhost, user = m.groups()
        rows.append([time, host, service, pid, rhost, user or ""])
    return csv_records("Time,Host,Service,Pid,RHost,User", rows)


def hdfs(path):
    out = []
    keys = ["Date", "Time", "Pid", "Level", "Component", "Content"]
    pattern = re.compile(r"(\d{6}) (\d{6}) (\S+) (\S+) (.*?): (.*)$")
    for line in log_lines(path):
        if line == "":
            continue
        m = pattern.match(line)
        assert m, line
        record = dict(zip(keys, m.groups()))
        out.append(json.dumps(record, separators=(",", ":")) + "\n")
    return "".join(out)


CASES = {
    "example_apache_error_log": (apache, "apache_error.log"),
    "example_openssh_failed_passwords": (openssh, "openssh.log"),
    "example_syslog_auth_failures": (syslog, "syslog.log"),
    "example_hdfs_json_lines": (hdfs, "hdfs.log"),
}


def expected(case_dir):
    split, log = CASES[os.path.basename(os.path.normpath(case_dir))]
    return split(os.path.join(case_dir, log)).encode("ascii")


def main(argv):
    if argv[1:] == ["--check"]:
        here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "cases")
        failed = 0
        for name in CASES:
            case_dir = os.path.join(here, name)
            with open(os.path.join(case_dir, "expect", "stdout"), "rb") as f:
                same = f.read() == expected(case_dir)
            print(("ok    " if same else "DIFF  ") + name)
            failed += not same
        return 1 if failed else 0
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    sys.stdout.buffer.write(expected(argv[1]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
