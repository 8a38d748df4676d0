#!/usr/bin/env bash
# Side-by-side speed of two trees from one run: the perft leaf rates of "perft 6" on the
# start position and "perft 5" on the second "perft all" position (both programs), the nodes
# per second of "bench" (kestrova) and "benchtscp" (kestrova-ext), each as the median of
# ROUNDS runs taken in turn A B A B ..., with the median of the per-round ratios B/A.
# It also checks that both trees print the same counts (every line but the time lines).
# Figures only: it judges nothing.
#
# usage: bench/compare.sh [--rounds N] TREE_A TREE_B
#   TREE: a build directory holding kestrova and kestrova-ext, or a commit of this
#   repository, which is built (Release, -j6) in a temporary worktree removed afterwards.
set -euo pipefail

rounds=3
trees=()
while [ $# -gt 0 ]; do
    case $1 in
        --rounds) rounds=$2; shift 2 ;;
        -h|--help) sed -n '2,12p' "$0"; exit 0 ;;
        *) trees+=("$1"); shift ;;
    esac
done
if [ ${#trees[@]} -ne 2 ]; then
    echo "usage: bench/compare.sh [--rounds N] TREE_A TREE_B" >&2
    exit 2
fi

repo=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
worktrees=()
cleanup() {
    for w in "${worktrees[@]}"; do git -C "$repo" worktree remove --force "$w" >/dev/null 2>&1 || true; done
    rm -rf "$work"
}
trap cleanup EXIT

# Prints the build directory of a tree, building a commit first when needed.
build_of() {
    local tree=$1 label=$2
    if [ -x "$tree/kestrova" ] && [ -x "$tree/kestrova-ext" ]; then
        (cd "$tree" && pwd)
        return
    fi
    local src="$work/src-$label"
    git -C "$repo" worktree add --detach "$src" "$tree" >/dev/null 2>&1
    worktrees+=("$src")
    cmake -S "$src" -B "$src/build-release" -DCMAKE_BUILD_TYPE=Release -DKESTROVA_TESTS=OFF \
        >"$work/cmake-$label.log" 2>&1
    cmake --build "$src/build-release" -j6 --target kestrova kestrova-ext >"$work/build-$label.log" 2>&1
    echo "$src/build-release"
}

a=$(build_of "${trees[0]}" a)
b=$(build_of "${trees[1]}" b)
# Worktrees made here must outlive the subshells above, so register them again.
for t in a b; do [ -d "$work/src-$t" ] && worktrees+=("$work/src-$t"); done

START="rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"
KIWIPETE="r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -"

# One measurement: build dir, figure name, output file; prints the figure's value.
measure() {
    local dir=$1 figure=$2 out=$3
    case $figure in
        perft6|perft6-ext|perft5|perft5-ext)
            local program=kestrova fen=$START depth=6
            case $figure in *-ext) program=kestrova-ext ;; esac
            case $figure in perft5*) fen=$KIWIPETE depth=5 ;; esac
            printf 'setboard %s\nperft %s\nquit\n' "$fen" "$depth" | (cd "$work" && "$dir/$program") >"$out"
            awk -v d="$depth" '
                { sub(/^(kestrova> )+/, "") }
                $1 == "Depth:" && $2 == d { leaves = $4 }
                $1 == "time:" { seconds = $2 }
                END { printf "%.2f\n", (seconds > 0 ? leaves / seconds / 1e6 : 0) }' "$out"
            ;;
        bench)
            printf 'bench\nquit\n' | (cd "$work" && "$dir/kestrova") >"$out"
            awk '/^Nps: / { nps = $2 } END { printf "%.0f\n", nps }' "$out"
            ;;
        benchtscp)
            printf 'benchtscp\nquit\n' | (cd "$work" && "$dir/kestrova-ext") >"$out"
            awk '{ sub(/^(kestrova> )+/, "") } /^Nps: / { nps = $2 } END { printf "%.0f\n", nps }' "$out"
            ;;
    esac
}

# The median of the numbers given as arguments.
median() {
    printf '%s\n' "$@" | sort -g |
        awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'
}

# What a run printed, without its time and rate lines.
counts_of() { sed -E 's/^(kestrova> )+//' "$1" | grep -vE '^(time|Time|Nps|argv\[0\])'; }

echo "A: ${trees[0]} ($a)"
echo "B: ${trees[1]} ($b)"
echo "rounds: $rounds, taken in turn A B"
printf '%-34s %14s %14s %8s\n' figure A B B/A
differ=0
for figure in perft6 perft5 perft6-ext perft5-ext bench benchtscp; do
    va=() vb=() ratios=()
    for ((r = 0; r < rounds; ++r)); do
        x=$(measure "$a" "$figure" "$work/a.out")
        y=$(measure "$b" "$figure" "$work/b.out")
        va+=("$x") vb+=("$y")
        ratios+=("$(awk -v x="$x" -v y="$y" 'BEGIN { printf "%.3f", (x > 0 ? y / x : 0) }')")
    done
    cmp -s <(counts_of "$work/a.out") <(counts_of "$work/b.out") || { differ=1; echo "  (counts of $figure differ)"; }
    case $figure in
        perft6) label="kestrova start perft 6, M leaves/s" ;;
        perft5) label="kestrova pos.2 perft 5, M leaves/s" ;;
        perft6-ext) label="ext start perft 6, M leaves/s" ;;
        perft5-ext) label="ext pos.2 perft 5, M leaves/s" ;;
        bench) label="kestrova bench, nodes/s" ;;
        benchtscp) label="ext benchtscp, nodes/s" ;;
    esac
    printf '%-34s %14s %14s %8s\n' "$label" "$(median "${va[@]}")" "$(median "${vb[@]}")" "$(median "${ratios[@]}")"
done
[ "$differ" = 0 ] && echo "counts: identical in both trees" || echo "counts: DIFFERENT (see above)"
