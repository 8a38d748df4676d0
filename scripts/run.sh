#!/usr/bin/env bash
# Installs what the build needs, builds the optimised programs and starts kestrova
# (arguments are passed on). KESTROVA_NATIVE=OFF builds for generic x86-64;
# KESTROVA_PROGRAM=kestrova-ext starts the other program.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
program="${KESTROVA_PROGRAM:-kestrova}"
bash "$root/scripts/install-packages.sh" >&2
cmake -S "$root" -B "$root/build-release" -DCMAKE_BUILD_TYPE=Release \
    -DKESTROVA_NATIVE="${KESTROVA_NATIVE:-ON}" -DKESTROVA_EGDB=ON >&2
cmake --build "$root/build-release" -j "$(nproc)" --target "$program" >&2
exec "$root/build-release/$program" "$@"
