#!/usr/bin/env bash
# The whole test run: installs the packages, then
#   1. a Release tree (-march=native unless KESTROVA_NATIVE=OFF) with all ctest tests,
#      except those labelled "long" unless KESTROVA_LONG=1;
#   2. an AddressSanitizer + UndefinedBehaviorSanitizer tree with its unit and e2e tests;
#   3. the libFuzzer targets built with clang, each run a few seconds as a smoke test
#      (KESTROVA_FUZZ_SECONDS, default 5).
# Any failure stops the run with a non-zero status.
set -Eeuo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

jobs="${KESTROVA_JOBS:-$(nproc)}"
native="${KESTROVA_NATIVE:-ON}"
fuzz_seconds="${KESTROVA_FUZZ_SECONDS:-5}"
stage="setup"
trap 'echo "test.sh: FAILED in stage: $stage" >&2' ERR

label_filter=(-LE long)
if [ "${KESTROVA_LONG:-0}" = "1" ]; then label_filter=(); fi

passed_total=0
failed_total=0
# Runs ctest in a tree, prints its output and adds its counts to the totals.
run_ctest() {
    local tree="$1"
    shift
    local log="$tree/ctest.log"
    local status=0
    ctest --test-dir "$tree" -j "$jobs" --output-on-failure --timeout 900 "$@" 2>&1 | tee "$log" || status=$?
    local line
    line="$(grep -E '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -1 || true)"
    if [ -z "$line" ]; then
        echo "test.sh: ctest in $tree ran no test" >&2
        return 1
    fi
    local failed total
    failed="$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")"
    total="$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\2/' <<<"$line")"
    passed_total=$((passed_total + total - failed))
    failed_total=$((failed_total + failed))
    return "$status"
}

stage="packages"
bash scripts/install-packages.sh

stage="release build"
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DKESTROVA_NATIVE="$native" -DKESTROVA_EGDB=ON
cmake --build build-release -j "$jobs"

stage="release tests"
run_ctest build-release "${label_filter[@]}"

stage="sanitizer build"
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTROVA_SANITIZE=ON -DKESTROVA_EGDB=ON
cmake --build build-sanitize -j "$jobs"

stage="sanitizer tests"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
run_ctest build-sanitize -L '^(unit|e2e)$' "${label_filter[@]}"

stage="fuzz build"
# -O1: clang's sanitizers at -O2 take minutes over the large constant tables.
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
    -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DKESTROVA_FUZZ=ON -DKESTROVA_SANITIZE=ON -DKESTROVA_TESTS=OFF \
    -DKESTROVA_EGDB=OFF
cmake --build build-fuzz -j "$jobs" --target fuzz_targets

stage="fuzz smoke run"
bash scripts/fuzz.sh build-fuzz "$fuzz_seconds"

echo "test.sh: release, sanitizer and fuzz stages all succeeded"
echo "$passed_total passed, $failed_total failed"
