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
demo="${TROVELA_DEMO:-}"
if [ -z "$demo" ]; then
    echo "Nothing runnable is built yet: the utility library so far has only its tests (scripts/test.sh)."
    exit 0
fi
exec "build/release/tools/$demo" "$@"
