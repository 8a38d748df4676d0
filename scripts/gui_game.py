#!/usr/bin/env python3
"""Play a game against the engine through a real GUI adapter and check it.

usage: gui_game.py ENGINE [PLIES]

1. Talks UCI to ENGINE directly: "uci" gets "uciok" with "id name Kestrova" as a line of its
   own, "isready" gets "readyok", and "quit" ends the process while its input is still open.
2. Runs the engine behind polyglot (UCI-to-xboard adapter) and plays three xboard games with a
   clock, this script the other side with seeded random legal moves: 40 moves in 20 s with
   the engine white and then black, and a 10 s sudden-death game, which the engine must play
   to its end or the ply limit without losing on time; the adapter must name the engine
   "Kestrova". The script keeps the engine's clock as a GUI does, from the moment it sends
   a move to the moment the reply arrives. Every engine move is checked against the legal
   moves that Debian's stockfish lists with "go perft 1" for the game so far.
3. Ends the game with "quit" and checks from polyglot's log that every "isready" was
   answered and the engine exited with status 0.
"""
import os
import random
import select
import shutil
import subprocess
import sys
import tempfile
import time

MOVE_TIMEOUT = 60.0
SUDDEN_DEATH_PLIES = 200


def find_tool(name):
    path = shutil.which(name) or shutil.which(name, path="/usr/games")
    if path is None:
        sys.exit(f"FAIL: {name} not found (Debian package {name})")
    return path


class Pipe:
    """A child process spoken to line by line, with read time-outs."""

    def __init__(self, argv, cwd, env=None):
        self.proc = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, cwd=cwd, env=env, bufsize=0)
        self.buffer = b""
        self.lines = []

    def send(self, text):
        self.proc.stdin.write((text + "\n").encode())
        self.proc.stdin.flush()

    def read_line(self, timeout):
        deadline = time.monotonic() + timeout
        while b"\n" not in self.buffer:
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError("no reply within %.0f s" % timeout)
            ready, _, _ = select.select([self.proc.stdout], [], [], left)
            if ready:
                chunk = os.read(self.proc.stdout.fileno(), 65536)
                if not chunk:
                    raise EOFError("process closed its output")
                self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        text = line.decode("utf-8", "replace").rstrip("\r")
        self.lines.append(text)
        return text

    def read_until(self, predicate, timeout):
        deadline = time.monotonic() + timeout
        while True:
            line = self.read_line(max(0.0, deadline - time.monotonic()))
            if predicate(line):
                return line


class Oracle:
    """Stockfish, asked only for the legal moves of a position."""

    def __init__(self, path, cwd):
        self.pipe = Pipe([path], cwd)
        self.pipe.send("uci")
        self.pipe.read_until(lambda l: l == "uciok", 30)

    def legal_moves(self, moves):
        self.pipe.send("position startpos" + (" moves " + " ".join(moves) if moves else ""))
        self.pipe.send("go perft 1")
        legal = []
        while True:
            line = self.pipe.read_line(30)
            if line.startswith("Nodes searched"):
                return legal
            if ": " in line:
                legal.append(line.split(":")[0].strip())

    def close(self):
        self.pipe.send("quit")
        self.pipe.proc.wait(10)


def check_direct_dialogue(engine, work):
    pipe = Pipe([engine], work)
    problems = []
    pipe.send("uci")
    pipe.read_until(lambda l: l.endswith("uciok"), 30)
    if "id name Kestrova" not in pipe.lines:
        problems.append("no line \"id name Kestrova\" in the reply to uci: " + " | ".join(pipe.lines))
    pipe.send("isready")
    pipe.read_until(lambda l: l == "readyok", 30)
    pipe.send("quit")
    try:
        status = pipe.proc.wait(10)  # input still open: only "quit" can end it
    except subprocess.TimeoutExpired:
        pipe.proc.kill()
        return problems + ["engine did not end on quit"]
    return problems + ([] if status == 0 else [f"engine exit status {status} after quit"])


def play_game(engine, polyglot, oracle, work, plies, seed, engine_white, level, clock):
    """Plays one game at xboard level LEVEL with CLOCK seconds on the engine's clock."""
    problems = []
    name = "%s-%s" % ("white" if engine_white else "black", level.replace(" ", "_").replace(":", "."))
    log = os.path.join(work, "polyglot-%s.log" % name)
    env = dict(os.environ, HOME=work)  # no personal polyglot settings
    gui = Pipe([polyglot, "-noini", "-ec", engine, "-ed", work, "-log", "true", "-lf", log], work, env)
    gui.send("xboard")
    gui.send("protover 2")
    gui.read_until(lambda l: l == "feature done=1", 30)
    # The adapter names the engine by its "id name" line, which it only sees at a line start.
    if not any('myname="Kestrova"' in l for l in gui.lines):
        problems.append("adapter does not show the engine's name: " +
                        " | ".join(l for l in gui.lines if "myname" in l))
    gui.send("new")
    gui.send("level " + level)
    engine_clock = clock  # seconds left on the engine's clock, kept as a GUI keeps it
    other_clock = "otim %d" % (clock * 100)
    rng = random.Random(seed)
    moves = []
    result = None
    slowest = 0.0

    def script_moves():
        """Plays a random legal move for the script; False when the game is over."""
        nonlocal result
        replies = oracle.legal_moves(moves)
        if not replies:
            result = "engine mated or stalemated the script"
            return False
        moves.append(rng.choice(sorted(replies)))
        if not oracle.legal_moves(moves):
            result = "script mated or stalemated the engine"
            return False
        gui.send("time %d" % (engine_clock * 100))
        gui.send(other_clock)
        gui.send("usermove " + moves[-1])
        return True

    if engine_white:
        gui.send("time %d" % (engine_clock * 100))
        gui.send(other_clock)
        gui.send("go")
        playing = True
    else:
        playing = script_moves()
    thinking_since = time.monotonic()

    while playing:
        line = gui.read_until(lambda l: l.startswith("move ") or l[:3] in ("1-0", "0-1", "1/2")
                              or "Illegal" in l or l.startswith("Error"), MOVE_TIMEOUT)
        if not line.startswith("move "):
            result = line
            if "Illegal" in line or line.startswith("Error"):
                problems.append(f"adapter: {line}")
            break
        engine_move = line.split()[1]
        took = time.monotonic() - thinking_since
        if took >= engine_clock:
            problems.append(f"ply {len(moves) + 1}: the move took {took:.3f} s with "
                            f"{engine_clock:.3f} s on the clock: lost on time")
            break
        engine_clock -= took
        slowest = max(slowest, took)
        legal = oracle.legal_moves(moves)
        if engine_move not in legal:
            problems.append(f"ply {len(moves) + 1}: engine played {engine_move}, legal: {' '.join(legal)}")
            break
        moves.append(engine_move)
        if len(moves) >= plies:
            break  # the engine is not thinking: it can take "quit" at once
        playing = script_moves()
        thinking_since = time.monotonic()

    gui.send("quit")
    try:
        gui.proc.wait(30)
    except subprocess.TimeoutExpired:
        gui.proc.kill()
        problems.append("polyglot did not end on quit")

    with open(log, encoding="utf-8", errors="replace") as f:
        entries = [l.split(" ", 1)[1].rstrip("\n") if " " in l else l for l in f]
    asked = sum(1 for e in entries if e == "Adapter->Engine: isready")
    answered = sum(1 for e in entries if e == "Engine->Adapter: readyok")
    if asked == 0 or answered != asked:
        problems.append(f"isready sent {asked} times, readyok received {answered} times")
    if "Adapter->Engine: quit" not in entries:
        problems.append("adapter never sent quit")
    if "POLYGLOT Child exited with status 0." not in entries:
        problems.append("engine did not exit with status 0 after quit")
    engine_moves = sum(1 for e in entries if e.startswith("Engine->Adapter: bestmove "))
    colour = "white" if engine_white else "black"
    print(f"engine {colour}, level {level}: plies played: {len(moves)}, engine moves: {engine_moves}, "
          f"end: {result or 'ply limit'}, clock left {engine_clock:.3f} s, slowest move {slowest:.3f} s")
    print("game: " + " ".join(moves))
    return problems


def main():
    engine = os.path.abspath(sys.argv[1])
    plies = int(sys.argv[2]) if len(sys.argv) > 2 else 60
    polyglot = find_tool("polyglot")
    stockfish = find_tool("stockfish")
    with tempfile.TemporaryDirectory() as work:
        problems = check_direct_dialogue(engine, work)
        oracle = Oracle(stockfish, work)
        try:
            for engine_white, seed in ((True, 20261221), (False, 1405)):
                problems += play_game(engine, polyglot, oracle, work, plies, seed, engine_white,
                                      "40 0:20 0", 20.0)
            # Sudden death: no moves to go, so the engine must plan the clock itself.
            problems += play_game(engine, polyglot, oracle, work, SUDDEN_DEATH_PLIES, 77, False,
                                  "0 0:10 0", 10.0)
        finally:
            oracle.close()
    if problems:
        print("FAIL:\n" + "\n".join(problems))
        return 1
    print("OK")
    return 0


if __name__ == "__main__":
    sys.exit(main())
