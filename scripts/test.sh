#!/usr/bin/env bash
# Installs what is missing, builds every test with AddressSanitizer and UndefinedBehaviorSanitizer,
# runs them, then builds again with ThreadSanitizer and runs the concurrency tests there.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top"

scripts/install-deps.sh

jobs="$(nproc 2>/dev/null || echo 2)"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)

configure() {  # build dir, sanitizer list
    cmake -S . -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTROVELA_SANITIZE="$2" "${launcher[@]}" >/dev/null
}

status=0

configure build/asan "address;undefined"
cmake --build build/asan -j "$jobs"
(cd build/asan && ctest --output-on-failure -j "$jobs" --timeout 600) || status=1

configure build/tsan "thread"
cmake --build build/tsan -j "$jobs"
(cd build/tsan && ctest --output-on-failure -j "$jobs" --timeout 600) || status=1

if [ -x scripts/fuzz.sh ] && [ "${TROVELA_SKIP_FUZZ:-0}" != 1 ]; then
    scripts/fuzz.sh || status=1
fi

exit $status
