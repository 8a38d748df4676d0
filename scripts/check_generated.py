#!/usr/bin/env python3
"""Regenerate each generated source into a work folder and compare it with the committed one.

usage: check_generated.py WORK_DIR

The generated sources and their inputs:
  engine/Tables.cpp       scripts/gen_tables.py (no input)
  tools/FenList.cpp       scripts/gen_fenlist.py tests/data/perft_counts.tsv
  tools/EpdCollection.cpp scripts/generate_epd_collection.py tests/data/collection.epd
Names the first differing line of each file that differs.
"""
import pathlib
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent


def first_difference(want: bytes, got: bytes) -> str:
    a, b = want.split(b"\n"), got.split(b"\n")
    for i in range(max(len(a), len(b))):
        x = a[i] if i < len(a) else b"<missing>"
        y = b[i] if i < len(b) else b"<missing>"
        if x != y:
            return "line %d: committed %r, regenerated %r" % (i + 1, x[:120], y[:120])
    return "no line differs"


def main() -> int:
    work = pathlib.Path(sys.argv[1])
    work.mkdir(parents=True, exist_ok=True)
    py = sys.executable
    jobs = [
        ("engine/Tables.cpp", [py, "scripts/gen_tables.py"], None),
        ("tools/FenList.cpp", [py, "scripts/gen_fenlist.py", "tests/data/perft_counts.tsv"], "FenList.cpp"),
        ("tools/EpdCollection.cpp",
         [py, "scripts/generate_epd_collection.py", "tests/data/collection.epd"], "EpdCollection.cpp"),
    ]
    problems = []
    for committed, argv, out_name in jobs:
        target = work / pathlib.Path(committed).name
        if out_name is None:
            with open(target, "wb") as out:
                status = subprocess.run(argv, cwd=ROOT, stdout=out).returncode
        else:
            status = subprocess.run(argv + [str(target)], cwd=ROOT, stdout=subprocess.DEVNULL).returncode
        if status != 0:
            problems.append("%s: generator exit status %d" % (committed, status))
            continue
        want = (ROOT / committed).read_bytes()
        got = target.read_bytes()
        if want != got:
            problems.append("%s differs from its regeneration: %s" % (committed, first_difference(want, got)))
        else:
            print("%s: regenerated, identical" % committed)
    if problems:
        print("\n".join(problems))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
