#!/usr/bin/env bash
# Perft speed of both programs: leaf moves per second of "perft 6" on the start position
# and of "perft 5" on the second "perft all" position, then the wall time of kestrova's
# whole "perft list" (126 positions to depth 6; about two minutes). --quick skips the list.
#
# usage: bench/perft.sh [BUILD_DIR] [--quick]
set -euo pipefail

build=build
quick=0
for arg in "$@"; do
    case $arg in
        --quick) quick=1 ;;
        *) build=$arg ;;
    esac
done

KIWIPETE="r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -"

# Prints the leaf count, time and leaf rate of one perft run: program, FEN, depth.
leaf_rate() {
    local program=$1 fen=$2 depth=$3 out leaves seconds
    out=$(printf 'setboard %s\nperft %s\nquit\n' "$fen" "$depth" | "$build/$program")
    leaves=$(sed -n "s/^\(kestrova> \)\{0,1\}Depth: $depth Nodes: \([0-9]*\) .*/\2/p" <<<"$out")
    seconds=$(sed -n 's/^time: \([0-9.]*\) seconds.*/\1/p' <<<"$out")
    awk -v p="$program" -v d="$depth" -v n="$leaves" -v s="$seconds" 'BEGIN {
        printf "%-13s perft %d: %12d leaves in %8.3f s = %6.2f M leaves/s\n", p, d, n, s, (s > 0 ? n / s / 1e6 : 0)
    }'
}

for program in kestrova kestrova-ext; do
    leaf_rate "$program" "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1" 6
    leaf_rate "$program" "$KIWIPETE" 5
done

if [ "$quick" = 0 ]; then
    start=$(date +%s.%N)
    result=$(printf 'perft list\nquit\n' | "$build/kestrova")
    end=$(date +%s.%N)
    ok=$(grep -c '          OK  OK  OK  OK  OK  OK  $' <<<"$result" || true)
    awk -v s="$start" -v e="$end" -v ok="$ok" 'BEGIN {
        printf "kestrova      perft list: %d of 126 lines all OK, wall time %.1f s\n", ok, e - s
    }'
fi
