#!/usr/bin/env bash
# Runs the libFuzzer targets of a fuzz build tree, each for the given number of seconds,
# starting from the seed inputs in tests/fuzz/corpus/. New inputs and crash reproducers
# go to a work folder (KESTROVA_FUZZ_WORK, default a fresh temporary folder), never into
# the repository.
#
# usage: scripts/fuzz.sh BUILD_TREE SECONDS [TARGET...]   (targets: fuzz_fen fuzz_loop fuzz_loop_ext)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
tree="${1:?usage: fuzz.sh BUILD_TREE SECONDS [TARGET...]}"
seconds="${2:?usage: fuzz.sh BUILD_TREE SECONDS [TARGET...]}"
shift 2
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then targets=(fuzz_fen fuzz_loop fuzz_loop_ext); fi

work="${KESTROVA_FUZZ_WORK:-$(mktemp -d)}"
mkdir -p "$work"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

for target in "${targets[@]}"; do
    binary="$tree/tests/fuzz/$target"
    [ -x "$binary" ] || { echo "fuzz.sh: $binary not built" >&2; exit 1; }
    case "$target" in
        fuzz_fen) seeds="$root/tests/fuzz/corpus/fen" ;;
        *) seeds="$root/tests/fuzz/corpus/loop" ;;
    esac
    corpus="$work/$target/corpus"
    artifacts="$work/$target/artifacts"
    mkdir -p "$corpus" "$artifacts"
    cp -n "$seeds"/* "$corpus"/ 2>/dev/null || true
    echo "fuzz.sh: $target for ${seconds}s (work folder $work/$target)"
    if ! "$binary" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=4096 -max_len=8192 \
        -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus" >"$work/$target/log.txt" 2>&1; then
        tail -n 60 "$work/$target/log.txt"
        echo "fuzz.sh: $target FAILED; reproducer(s) in $artifacts:" >&2
        ls -l "$artifacts" >&2 || true
        exit 1
    fi
    grep -E '^stat::number_of_executed_units|^Done ' "$work/$target/log.txt" || tail -n 3 "$work/$target/log.txt"
done
echo "fuzz.sh: all targets ran clean"
