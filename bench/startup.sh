#!/usr/bin/env bash
# Start-up cost of a program: time from start to the answer of "quit", resident set after
# start-up (the 256 MiB table exists but is untouched), and the cost of "ucinewgame" after a
# search has filled entries. Fails when start-up takes 50 ms or more (median of the runs) or
# the resident set after start-up reaches 16 MiB.
#
# usage: bench/startup.sh PROGRAM [RUNS] [SEARCH_DEPTH]
set -euo pipefail
program="$(realpath "${1:?usage: bench/startup.sh PROGRAM [RUNS] [SEARCH_DEPTH]}")"
runs="${2:-30}"
depth="${3:-7}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

exec python3 - "$program" "$runs" "$depth" <<'PY'
import signal
import statistics
import subprocess
import sys
import time

program, runs, depth = sys.argv[1], int(sys.argv[2]), sys.argv[3]
START_LIMIT_MS = 50.0
RSS_LIMIT_KIB = 16 * 1024


def spawn():
    return subprocess.Popen([program], stdin=subprocess.PIPE, stdout=subprocess.PIPE, bufsize=0)


def read_until(proc, word):
    while True:
        line = proc.stdout.readline()
        if not line:
            raise SystemExit(f"startup.sh: program ended before '{word}'")
        if word in line:
            return


def status_kib(pid, field):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return -1


def ask(proc, command, answer):
    start = time.perf_counter()
    proc.stdin.write(command.encode() + b"\n")
    read_until(proc, answer)
    return (time.perf_counter() - start) * 1000.0


# A program that never gives an expected answer fails the measurement instead of hanging it.
signal.signal(signal.SIGALRM, lambda *_: sys.exit("startup.sh: no answer within 240 s"))
signal.alarm(240)

times = []
for _ in range(runs):
    start = time.perf_counter()
    proc = spawn()
    proc.stdin.write(b"quit\n")
    read_until(proc, b"Goodbye!")
    times.append((time.perf_counter() - start) * 1000.0)
    proc.wait()

proc = spawn()
ask(proc, "isready", b"readyok")  # answered from the loop: start-up is over
rss_start = status_kib(proc.pid, "VmRSS")
virt_start = status_kib(proc.pid, "VmSize")
empty_clear = ask(proc, "ucinewgame", b"ucinewgame ok")
search_ms = ask(proc, f"go depth {depth}", b"bestmove")
rss_search = status_kib(proc.pid, "VmRSS")
filled_clear = ask(proc, "ucinewgame", b"ucinewgame ok")
rss_cleared = status_kib(proc.pid, "VmRSS")
again_clear = ask(proc, "ucinewgame", b"ucinewgame ok")
proc.stdin.write(b"quit\n")
proc.wait()

median = statistics.median(times)
print(f"program:                    {program}")
print(f"start-up to 'quit' answer:  median {median:.1f} ms, min {min(times):.1f} ms, max {max(times):.1f} ms ({runs} runs)")
print(f"after start-up:             resident {rss_start / 1024:.1f} MiB, virtual {virt_start / 1024:.0f} MiB")
print(f"ucinewgame, empty table:    {empty_clear:.2f} ms")
print(f"go depth {depth}:                 {search_ms:.0f} ms, resident after it {rss_search / 1024:.1f} MiB")
print(f"ucinewgame after the search: {filled_clear:.2f} ms, resident after it {rss_cleared / 1024:.1f} MiB")
print(f"ucinewgame once more:       {again_clear:.2f} ms")
failed = False
if median >= START_LIMIT_MS:
    print(f"startup.sh: start-up median {median:.1f} ms is not under {START_LIMIT_MS:.0f} ms")
    failed = True
if rss_start >= RSS_LIMIT_KIB:
    print(f"startup.sh: resident set after start-up {rss_start} KiB is not under {RSS_LIMIT_KIB} KiB")
    failed = True
sys.exit(1 if failed else 0)
PY
