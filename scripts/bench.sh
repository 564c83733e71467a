#!/usr/bin/env bash
# Builds the benchmarks in Release and runs each one. Every benchmark measures our code beside the
# reference it competes with in the same run and prints the ratios.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top"
scripts/install-deps.sh
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# The configuration and the build speak only when they fail (a missing reference library stops the
# configuration), and then the whole of what they said is shown and the script fails.
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
if ! cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTROVELA_BUILD_TESTS=OFF \
    -DTROVELA_BUILD_BENCH=ON "${launcher[@]}" >"$log" 2>&1; then
    cat "$log" >&2
    echo "bench.sh: the benchmarks' configuration failed" >&2
    exit 1
fi
if ! cmake --build build/bench -j "$(nproc 2>/dev/null || echo 2)" >"$log" 2>&1; then
    cat "$log" >&2
    echo "bench.sh: the benchmarks did not build" >&2
    exit 1
fi
found=0
for b in build/bench/bench/*; do
    [ -x "$b" ] && [ -f "$b" ] || continue
    found=1
    echo "== $(basename "$b")"
    "$b" "$@"
done
if [ $found -eq 0 ]; then
    echo "bench.sh: no benchmark was built" >&2
    exit 1
fi
