#!/usr/bin/env bash
# The whole test run: installs the packages, checks the formatting (scripts/format.sh), then
#   1. a Release tree (-march=native unless KESTROVA_NATIVE=OFF) with all ctest tests,
#      except those labelled "long" unless KESTROVA_LONG=1 (what CI runs, via .ci/run);
#   2. an AddressSanitizer + UndefinedBehaviorSanitizer tree with its unit and e2e tests;
#   3. the libFuzzer targets built with clang, each run a few seconds as a smoke test
#      (KESTROVA_FUZZ_SECONDS, default 5).
# The timing checks (label "perf") run first with the machine otherwise idle; the other
# Release tests then run in the background while stages 2 and 3 build and run on the CPUs
# they leave free, and their log is printed when they end. Any failure stops the run with
# a non-zero status (and stops the background tests).
set -Eeuo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

jobs="${KESTROVA_JOBS:-$(nproc)}"
native="${KESTROVA_NATIVE:-ON}"
fuzz_seconds="${KESTROVA_FUZZ_SECONDS:-5}"
stage="setup"
trap 'echo "test.sh: FAILED in stage: $stage" >&2' ERR

# CPUs the background Release tests keep busy for most of their run: the database builds
# (server and client share one CPU), and with KESTROVA_LONG=1 also the perft list and the
# two EPD suites. The sanitizer and fuzz stages build with the rest.
# ctest takes one -LE only, so each run names all the labels it leaves out in one pattern.
skip_long='|long'
busy=1
if [ "${KESTROVA_LONG:-0}" = "1" ]; then
    skip_long=''
    busy=4
fi
side_jobs=$((jobs - busy))
if [ "$side_jobs" -lt 2 ]; then side_jobs=2; fi
# Two slots more than that for the short tests, which do not add up to much.
background_jobs=$((busy + 2))
if [ "$background_jobs" -gt "$jobs" ]; then background_jobs="$jobs"; fi

passed_total=0
failed_total=0
# Runs after a ctest run: adds the counts of its summary line in LOG to the totals.
count_ctest() {
    local log="$1"
    local line
    line="$(grep -E '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -1 || true)"
    if [ -z "$line" ]; then
        echo "test.sh: ctest in $(dirname "$log") ran no test" >&2
        return 1
    fi
    local failed total
    failed="$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")"
    total="$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\2/' <<<"$line")"
    passed_total=$((passed_total + total - failed))
    failed_total=$((failed_total + failed))
}

# Runs ctest in a tree with the given parallelism, prints its output into LOG as well and
# adds its counts to the totals.
run_ctest() {
    local tree="$1" parallel="$2" log="$3"
    shift 3
    local status=0
    ctest --test-dir "$tree" -j "$parallel" --output-on-failure --timeout 900 "$@" 2>&1 | tee "$log" || status=$?
    count_ctest "$log"
    return "$status"
}

background_pid=""
# Runs when the script exits: stops background Release tests that are still running
# (their own process group) and the database server they may have started.
stop_background() {
    if [ -n "$background_pid" ] && kill -0 "$background_pid" 2>/dev/null; then
        echo "test.sh: stopping the background Release tests" >&2
        kill -TERM -- "-$background_pid" 2>/dev/null || true
        wait "$background_pid" 2>/dev/null || true
        bash scripts/mariadb-test-server.sh stop build-release/egdb-server >/dev/null 2>&1 || true
    fi
}
trap stop_background EXIT
trap 'exit 130' INT TERM

stage="packages"
bash scripts/install-packages.sh

stage="format"
bash scripts/format.sh --check

stage="release build"
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DKESTROVA_NATIVE="$native" -DKESTROVA_EGDB=ON
cmake --build build-release -j "$jobs"

stage="release timing tests"
run_ctest build-release "$jobs" build-release/ctest-perf.log -L '^perf$'

stage="release tests (background)"
release_log=build-release/ctest.log
echo "test.sh: Release tests run in the background (-j $background_jobs), log in $release_log;" \
     "the next stages build with -j $side_jobs"
# Job control gives the background run a process group of its own, to stop it as a whole.
set -m
ctest --test-dir build-release -j "$background_jobs" --output-on-failure --timeout 900 \
    -LE "^(perf$skip_long)\$" >"$release_log" 2>&1 </dev/null &
background_pid=$!
set +m

stage="sanitizer build"
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTROVA_SANITIZE=ON -DKESTROVA_EGDB=ON
cmake --build build-sanitize -j "$side_jobs"

stage="sanitizer tests"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
run_ctest build-sanitize "$side_jobs" build-sanitize/ctest.log -L '^(unit|e2e)$' -LE '^long$'

stage="fuzz build"
# -O1: clang's sanitizers at -O2 take minutes over the large constant tables.
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
    -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DKESTROVA_FUZZ=ON -DKESTROVA_SANITIZE=ON -DKESTROVA_TESTS=OFF \
    -DKESTROVA_EGDB=OFF
cmake --build build-fuzz -j "$side_jobs" --target fuzz_targets

stage="fuzz smoke run"
bash scripts/fuzz.sh build-fuzz "$fuzz_seconds"

stage="release tests"
echo "test.sh: waiting for the background Release tests"
status=0
wait "$background_pid" || status=$?
background_pid=""
cat "$release_log"
count_ctest "$release_log"
if [ "$status" -ne 0 ]; then false; fi

echo "test.sh: release, sanitizer and fuzz stages all succeeded"
echo "$passed_total passed, $failed_total failed"
