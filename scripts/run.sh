#!/usr/bin/env bash
# Builds the programs into the program folder build/dist/ and starts one of them.
# Usage: scripts/run.sh [Kora|Quillo|Tabwick] [arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWITH_TESTS=OFF -DWITH_BENCH=OFF
cmake --build build -j"$(nproc)"
prog=""
case "${1:-}" in
  Kora|Quillo|Tabwick) prog=$1; shift ;;
esac
if [ -z "$prog" ]; then
  for p in Kora Quillo Tabwick; do
    if [ -x "build/dist/$p" ]; then prog=$p; break; fi
  done
fi
if [ -z "$prog" ] || [ ! -x "build/dist/$prog" ]; then
  echo "Kein Programm gebaut: build/dist/ enthält noch kein Kora, Quillo oder Tabwick." >&2
  exit 1
fi
exec "build/dist/$prog" "$@"
