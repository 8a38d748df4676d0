#!/usr/bin/env python3
"""Pipe a transcript's input into a program and compare what it prints.

usage: run_transcript.py [--block-log] [--timeout SECONDS] PROGRAM INPUT EXPECTED [-- ARG...]

Lines of EXPECTED may end in the marker '{{ANY}}' after a prefix: such a line only has
to start with that prefix (for timings). Runs in a fresh temporary directory so the log
file lands there; afterwards the log file must exist and be empty (the programs open it
and write nothing to it). ARGs after '--' are passed to the program. With --block-log a
directory of the log file's name stands in the way, so the program cannot open it. A
program still running after the timeout (default 600 s) is stopped, and what it printed
until then is compared. The report lists the differing lines, the first one first.
"""
import os
import subprocess
import sys
import tempfile

ANY = "{{ANY}}"
LOG_NAME = "kestrova-log.txt"


def main() -> int:
    argv = sys.argv[1:]
    block_log = False
    timeout = 600.0
    while argv and argv[0] in ("--block-log", "--timeout"):
        if argv[0] == "--block-log":
            block_log = True
            argv = argv[1:]
        else:
            timeout = float(argv[1])
            argv = argv[2:]
    extra = []
    if "--" in argv:
        cut = argv.index("--")
        argv, extra = argv[:cut], argv[cut + 1:]
    program, input_path, expected_path = argv[:3]
    with open(input_path, "rb") as f:
        data = f.read()
    with open(expected_path, encoding="utf-8", newline="") as f:
        expected = f.read().split("\n")
    problems = []
    with tempfile.TemporaryDirectory() as work:
        log_path = os.path.join(work, LOG_NAME)
        if block_log:
            os.mkdir(log_path)
        try:
            proc = subprocess.run([program] + extra, input=data, stdout=subprocess.PIPE, cwd=work,
                                  timeout=timeout)
            stdout, status = proc.stdout, proc.returncode
        except subprocess.TimeoutExpired as stopped:
            # Compare what came before the stop, so the report names the first line missing.
            problems.append(f"no end within {timeout:.0f} s; the program was stopped")
            stdout, status = stopped.stdout or b"", None
        if not block_log:
            if not os.path.isfile(log_path):
                problems.append(f"{LOG_NAME} was not created")
            elif os.path.getsize(log_path) != 0:
                problems.append(f"{LOG_NAME} is not empty")
    actual = stdout.decode("utf-8", "replace").split("\n")
    # The argument echo names the program path, which differs per build tree.
    actual = [l if not l.startswith("argv[0]=") else "argv[0]=" + ANY for l in actual]
    if status is not None and status != 0:
        problems.append(f"exit status {status}")
    for i in range(max(len(expected), len(actual))):
        want = expected[i] if i < len(expected) else "<missing>"
        got = actual[i] if i < len(actual) else "<missing>"
        if want.endswith(ANY) and got != "<missing>" and got.startswith(want[: -len(ANY)]):
            continue
        if want != got:
            problems.append(f"line {i + 1}: expected {want!r}, got {got!r}")
            if len(problems) > 10:
                break
    if problems:
        print("\n".join(problems))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
