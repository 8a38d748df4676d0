#!/bin/sh
# Runs the search benchmarks of both programs and times "ucinewgame".
# usage: bench/search-bench.sh [BUILD_DIR]   (default: build)
set -eu
build=${1:-build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

now_ms() { date +%s%3N; }

run() {  # program, input text, label
    start=$(now_ms)
    printf '%b' "$2" | (cd "$work" && "$OLDPWD/$build/$1") > "$work/out.txt"
    end=$(now_ms)
    echo "== $3: wall $((end - start)) ms"
}

run kestrova 'bench\nquit\n' "kestrova bench"
grep -E '^(Move|Score|Positions|Time|Nps): ' "$work/out.txt"

run kestrova-ext 'benchtscp\nquit\n' "kestrova-ext benchtscp"
grep -E '^([1-5]	|Time: |Nodes: |Nps: )' "$work/out.txt"

# "ucinewgame": 20 of them after start-up, against start-up alone.
lines=$(i=0; while [ $i -lt 20 ]; do printf 'ucinewgame\\n'; i=$((i + 1)); done)
start=$(now_ms); printf 'quit\n' | (cd "$work" && "$OLDPWD/$build/kestrova") > /dev/null; base=$(( $(now_ms) - start ))
start=$(now_ms); printf "${lines}quit\n" | (cd "$work" && "$OLDPWD/$build/kestrova") > /dev/null; with=$(( $(now_ms) - start ))
echo "== ucinewgame: start-up+quit ${base} ms, with 20 x ucinewgame ${with} ms"
"$build/hashclear" 6
