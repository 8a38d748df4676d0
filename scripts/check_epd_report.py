#!/usr/bin/env python3
"""Run "epdsuite" in a program and check the form of its report.

usage: check_epd_report.py PROGRAM USABLE_LINES

The report must be the line of 43 '=', six lines "result (m): k / USABLE_LINES" for m = 1..6
and "total: " with the sum of the six counts. Prints the report lines and the wall time.
"""
import re
import subprocess
import sys
import tempfile
import time

PROMPT = "kestrova> "

def main() -> int:
    program, usable = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as work:
        start = time.time()
        proc = subprocess.run([program], input=b"epdsuite\nquit\n", stdout=subprocess.PIPE,
                              cwd=work, timeout=7200)
        wall = time.time() - start
    # kestrova-ext writes its prompt, without newline, before each command is read.
    lines = [l[len(PROMPT):] if l.startswith(PROMPT) else l
             for l in proc.stdout.decode("latin-1").split("\n")]
    problems = []
    try:
        first = lines.index("=" * 43)
    except ValueError:
        print("no line of 43 '='")
        return 1
    report = lines[first:first + 8]
    print("\n".join(report))
    print("wall time: %.1f s" % wall)
    counts = []
    for m in range(1, 7):
        got = report[m] if m < len(report) else "<missing>"
        match = re.fullmatch(r"result \(%d\): (\d+) / %s" % (m, re.escape(usable)), got)
        if match is None:
            problems.append("line %d: %r" % (m + 1, got))
        else:
            counts.append(int(match.group(1)))
    want_total = "total: %d" % sum(counts)
    if len(report) < 8 or report[7] != want_total:
        problems.append("expected %r, got %r" % (want_total, report[7] if len(report) > 7 else None))
    if lines[first + 8:first + 11] != ["", "Goodbye!", ""]:
        problems.append("unexpected output after the report: %r" % lines[first + 8:first + 11])
    if proc.returncode != 0:
        problems.append("exit status %d" % proc.returncode)
    if problems:
        print("\n".join(problems))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
