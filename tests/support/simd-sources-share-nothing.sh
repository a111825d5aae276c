#!/usr/bin/env bash
# Fails when an object built for a wider instruction set (a source named
# *Avx2.cpp or *Avx512.cpp, see cmake/Simd.cmake) defines a symbol the
# linker could share with other files (weak or unique: inline functions,
# template instances), since the program might then run that copy on a
# processor without the instruction set.
#   simd-sources-share-nothing.sh OBJECT...
set -euo pipefail
checked=0
status=0
for object in "$@"; do
  case "$object" in
    *Avx2.cpp.o | *Avx512.cpp.o) ;;
    *) continue ;;
  esac
  checked=$((checked + 1))
  shared=$(nm -C --defined-only "$object" | awk '$2 ~ /^[WVu]$/' || true)
  if [ -n "$shared" ]; then
    echo "$object defines symbols other files could use:" >&2
    echo "$shared" >&2
    status=1
  fi
done
[ "$checked" -gt 0 ] || { echo "no object built for a wider instruction set among the arguments" >&2; exit 1; }
echo "$checked objects checked"
exit $status
