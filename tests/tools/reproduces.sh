#!/usr/bin/env bash
# reproduces.sh PYTHON GENERATOR COMMITTED: runs the generator into a private
# file and compares it with the committed one, byte for byte.
set -euo pipefail
python=$1 generator=$2 committed=$3
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$python" "$generator" "$dir/out" >/dev/null 2>"$dir/log" || { cat "$dir/log" >&2; exit 1; }
if ! cmp -s "$dir/out" "$committed"; then
  echo "$generator no longer makes $committed:" >&2
  diff "$committed" "$dir/out" | head -20 >&2
  exit 1
fi
