#!/usr/bin/env bash
# Builds the project and runs the newest demo of what is built. The navigator itself does not exist
# yet; until it does, this runs the demo tool named in README.md.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top"
scripts/install-deps.sh
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTROVELA_BUILD_TESTS=OFF "${launcher[@]}" >/dev/null
cmake --build build/release -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
# The demo to run; logdemo writes sample log files into a folder it prints (give one as argument).
demo="${TROVELA_DEMO:-logdemo}"
exec "build/release/tools/$demo" "$@"
