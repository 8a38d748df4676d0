#!/usr/bin/env python3
"""Pipe a transcript's input into a program and compare what it prints.

usage: run_transcript.py PROGRAM INPUT EXPECTED [TIMEOUT_SECONDS]

Lines of EXPECTED may end in the marker '{{ANY}}' after a prefix: such a line only has
to start with that prefix (for timings). Runs in a fresh temporary directory so the log
file lands there.
"""
import subprocess
import sys
import tempfile

ANY = "{{ANY}}"


def main() -> int:
    program, input_path, expected_path = sys.argv[1:4]
    timeout = float(sys.argv[4]) if len(sys.argv) > 4 else 600
    with open(input_path, "rb") as f:
        data = f.read()
    with open(expected_path, encoding="utf-8") as f:
        expected = f.read().split("\n")
    with tempfile.TemporaryDirectory() as work:
        proc = subprocess.run([program], input=data, stdout=subprocess.PIPE, cwd=work, timeout=timeout)
    actual = proc.stdout.decode("utf-8", "replace").split("\n")
    # The argument echo names the program path, which differs per build tree.
    actual = [l if not l.startswith("argv[0]=") else "argv[0]=" + ANY for l in actual]
    problems = []
    if proc.returncode != 0:
        problems.append(f"exit status {proc.returncode}")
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
