#!/usr/bin/env bash
# Fails when a tracked C, C++ or Objective-C++ source differs from what
# clang-format makes of it; with --fix, formats them in place instead.
set -euo pipefail
# The checkout, found through any links to this script.
root=$(dirname "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")")
cd "$root"
mapfile -t files < <(git ls-files '*.c' '*.cpp' '*.h' '*.mm')
if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${files[@]}"
else
  clang-format --dry-run --Werror "${files[@]}"
fi
