#!/usr/bin/env bash
# Formats the C++ sources with the repository's .clang-format, or with --check only reports
# (clang-format --dry-run --Werror) the files that differ. Generated sources keep their
# generator's layout and are left out.
#
# usage: scripts/format.sh [--check]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

mapfile -t files < <(git ls-files '*.cpp' '*.h' |
    grep -v -x -e engine/Tables.cpp -e tools/FenList.cpp -e tools/EpdCollection.cpp)

if [ "${1:-}" = "--check" ]; then
    clang-format --dry-run --Werror "${files[@]}"
    echo "format.sh: ${#files[@]} files formatted as .clang-format says"
else
    clang-format -i "${files[@]}"
fi
