#!/usr/bin/env bash
# Builds the benchmarks in Release and runs each one. Every benchmark measures our code beside the
# reference it competes with in the same run and prints the ratios.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top"
scripts/install-deps.sh
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTROVELA_BUILD_TESTS=OFF -DTROVELA_BUILD_BENCH=ON \
    "${launcher[@]}" >/dev/null
cmake --build build/bench -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
found=0
for b in build/bench/bench/*; do
    [ -x "$b" ] && [ -f "$b" ] || continue
    found=1
    echo "== $(basename "$b")"
    "$b" "$@"
done
[ $found -eq 1 ] || echo "No benchmarks are built yet."
