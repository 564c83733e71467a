#!/usr/bin/env bash
# Installs what is missing, builds every test with AddressSanitizer and UndefinedBehaviorSanitizer,
# runs them, then builds again with ThreadSanitizer and runs the concurrency tests there.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top"

scripts/install-deps.sh

jobs="$(nproc 2>/dev/null || echo 2)"
# The compiler cache, set up for the trees' precompiled headers and for other clones (scripts/ccache-launcher.sh).
. scripts/ccache-launcher.sh
ccache_launcher "$top"

# CI (CI=true) builds from nothing on two cores; docs/ci.md says where its time goes. Its trees keep
# line tables only (the sanitizers' reports still name files and lines) and run the cases of each
# GoogleTest suite in one process. Elsewhere the trees stay as developers configure them.
lean=()
if [ "${CI:-}" = true ]; then
    lean=(-DTROVELA_TEST_PER_SUITE=ON -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1)
fi
# Many tests wait (on threads, child processes, a second's pause when no data set is found) rather
# than compute: CTest runs several per core.
test_jobs=$((jobs * 3))

configure() {  # build dir, sanitizer list, further cmake arguments
    local dir="$1" sanitize="$2"
    shift 2
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTROVELA_SANITIZE="$sanitize" "${launcher[@]}" "${lean[@]}" "$@" >/dev/null
}

# The AddressSanitizer tree is clang's where clang can build the fuzz targets: it links them beside the
# tests, from the same libraries (CMakeLists.txt, "coverage hooks"), and the fuzz runs take them from
# there instead of building every library again. The ThreadSanitizer tree stays GCC's, so that both
# compilers see the code. Without clang the tree is GCC's and the fuzz script says it skipped.
# Full paths: a tree configured before by the same compiler then keeps its cache.
gcc=(-DCMAKE_C_COMPILER="$(command -v gcc)" -DCMAKE_CXX_COMPILER="$(command -v g++)")
asan_compiler=("${gcc[@]}" -DTROVELA_BUILD_FUZZ=OFF)
fuzz_tree=
if [ -x scripts/fuzz.sh ] && scripts/fuzz.sh --can-build; then
    asan_compiler=(-DCMAKE_C_COMPILER="$(command -v clang)" -DCMAKE_CXX_COMPILER="$(command -v clang++)" -DTROVELA_BUILD_FUZZ=ON)
    # LLVM's linker links the tree's hundred-odd large executables (tests, tools, fuzz targets) about
    # four times as fast as the GNU one: a quarter of the tree's build time on two cores was linking.
    if command -v ld.lld >/dev/null; then
        asan_compiler+=(-DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld
                        -DCMAKE_MODULE_LINKER_FLAGS=-fuse-ld=lld)
    fi
    fuzz_tree=build/asan
fi

status=0
# Each phase says how long it took, so that CI's time can be followed as the project grows: wall time,
# and the processor time (user + system) of the commands it ran, which a busy machine moves far less.
cpu_seconds() { # user + system time of this shell's finished children, in seconds
    local stat ticks
    stat="$(cat /proc/$$/stat 2>/dev/null)" || { echo 0; return; }
    ticks="$(getconf CLK_TCK 2>/dev/null || echo 100)"
    # The fields after the command name (which may hold spaces) end with ")"; cutime and cstime are
    # the 16th and 17th fields of the whole line.
    set -- ${stat##*) }
    echo $(((${14} + ${15}) / ticks))
}
phase_start=$SECONDS
phase_cpu=$(cpu_seconds)
phase_done() { # name
    local cpu
    cpu=$(cpu_seconds)
    echo "test.sh: $1 took $((SECONDS - phase_start)) s (processor $((cpu - phase_cpu)) s)"
    phase_start=$SECONDS
    phase_cpu=$cpu
}

# CTest starts the tests that took longest last time first, so that a long suite (the ones over the
# OpenStreetMap extracts take most of a minute) does not start last and run alone. A fresh tree has no
# last time: CI starts from the times of .ci/asan-test-times (CTest's own record of a CI run, test
# name, runs, seconds; renamed or new suites simply start after the known ones). A tree that has run
# before keeps its own record.
seed_test_times() { # build dir, record
    local record="$1/Testing/Temporary/CTestCostData.txt"
    if [ "${CI:-}" = true ] && [ -f "$2" ] && [ ! -f "$record" ]; then
        mkdir -p "$(dirname "$record")"
        cp "$2" "$record"
    fi
}

configure build/asan "address;undefined" "${asan_compiler[@]}"
cmake --build build/asan -j "$jobs"
phase_done "the AddressSanitizer build"
# The AddressSanitizer tests leave the processors idle much of the time (they wait on threads, child
# processes and pauses): the ThreadSanitizer tree builds meanwhile, at a lower priority, so that it takes
# what the tests leave rather than slowing them. It builds only what its tests run (the "checks"
# target); the tools and the program are built, and run, in the tree above.
mkdir -p build
tsan_log=build/tsan-build.log
(configure build/tsan "thread" "${gcc[@]}" && nice -n 10 cmake --build build/tsan -j "$jobs" --target checks) >"$tsan_log" 2>&1 &
tsan_build=$!
seed_test_times build/asan .ci/asan-test-times
(cd build/asan && ctest --output-on-failure -j "$test_jobs" --timeout 600) || status=1
phase_done "the AddressSanitizer tests"
# The navigator itself as a person runs it, from the tree just tested (scripts/e2e.sh: its first-start
# pages against the widget framework's drawing, Decline and SIGTERM ending it, speech into WAV files).
scripts/e2e.sh build/asan || status=1
# A guided drive across Monaco fed by gpsd (scripts/drive-e2e.sh): speech, the map following, re-route, arrival.
scripts/drive-e2e.sh build/asan || status=1
phase_done "the program's own runs"

tsan_status=0
wait "$tsan_build" || tsan_status=$?
cat "$tsan_log"
if [ "$tsan_status" -ne 0 ]; then
    echo "test.sh: the ThreadSanitizer build failed"
    exit 1
fi
phase_done "the rest of the ThreadSanitizer build (its processor time counts the part beside the tests)"
(cd build/tsan && ctest --output-on-failure -j "$test_jobs" --timeout 600) || status=1
phase_done "the ThreadSanitizer tests"

if [ -x scripts/fuzz.sh ] && [ "${TROVELA_SKIP_FUZZ:-0}" != 1 ]; then
    # The targets were linked in the AddressSanitizer build; without clang the script only says so.
    # A check, not a search: every target shares one budget whether or not CI=true is set (without it
    # scripts/fuzz.sh gives each target a minute, 129 targets 556 s on fifteen cores); long runs are
    # scripts/fuzz.sh's by hand.
    TROVELA_FUZZ_TREE="$fuzz_tree" TROVELA_FUZZ_BUDGET="${TROVELA_FUZZ_BUDGET:-150}" scripts/fuzz.sh || status=1
    phase_done "the fuzz runs"
fi
echo "test.sh: $SECONDS s in all (processor $(cpu_seconds) s)"

exit $status
