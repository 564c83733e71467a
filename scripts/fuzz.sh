#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, AddressSanitizer and UndefinedBehaviorSanitizer (in
# build/fuzz, or in the tree TROVELA_FUZZ_TREE names) and runs them, as many at once as there are
# cores. Fails when a target finds a crash; the crashing inputs are kept in the tree's artifacts/. Does
# nothing when clang or the fuzzer runtime is missing. The corpora grow in the tree's corpus/, outside
# version control; fuzz/<target>.dict, when present, gives a target the tokens of its format, and
# fuzz/seeds/<target>/, when present, its first inputs (read, never written: new inputs go to the
# corpus), and so does the tree's fuzz-seeds/<target>/, which the build makes from the project's
# content (fuzz/CMakeLists.txt).
#
# Which tree: TROVELA_FUZZ_TREE names a tree configured with TROVELA_BUILD_FUZZ=ON by clang (CI's
# AddressSanitizer tree, scripts/test.sh); the targets are brought up to date and run there, with its
# flags. Without it the script configures build/fuzz, optimised (-O2), for long runs by hand.
# "scripts/fuzz.sh --can-build" only answers whether the targets can be built here (exit status 0).
#
# How long: TROVELA_FUZZ_SECONDS gives every target that many seconds (a long run by hand). Otherwise
# TROVELA_FUZZ_BUDGET, or in CI (CI=true) 150 seconds, is the time of all the runs together, so that CI
# does not grow with every new parser; outside CI each target runs 60 seconds. One target runs per
# core, and the next starts as soon as any ends. Under a budget each target is given its share of the
# time still left, so that what the runs spend beyond their fuzzing time (starting, reading the seeds,
# the final statistics) comes out of the later targets' shares instead of adding to the whole. The
# budget holds while a target still gets a second (libFuzzer's least): on two cores, with a target's
# start and seeds taking about a second besides, that is up to about 150 targets. Past that each target
# gets a second and the runs take longer than the budget (the script says so). CI's
# runs are a check that every target still starts, reads its seeds and survives the first mutations;
# depth comes from the long runs by hand.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top"

can_build=0
[ "${1:-}" = --can-build ] && can_build=1
say_skipped() { # reason
    [ "$can_build" = 1 ] && exit 1
    echo "fuzz: $1; skipped"
    exit 0
}
if ! command -v clang++ >/dev/null || ! command -v clang >/dev/null; then
    say_skipped "clang is not installed"
fi
probe="$(mktemp -d)"
trap 'rm -rf "$probe"' EXIT
printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' >"$probe/p.cpp"
if ! clang++ -fsanitize=fuzzer "$probe/p.cpp" -o "$probe/p" 2>/dev/null; then
    say_skipped "the libFuzzer runtime is not installed"
fi
[ "$can_build" = 1 ] && exit 0

jobs="$(nproc 2>/dev/null || echo 2)"
tree="${TROVELA_FUZZ_TREE:-}"
if [ -n "$tree" ]; then
    # A tree configured without the targets would leave nothing to run: a check quietly dropped.
    if ! grep -qx 'TROVELA_BUILD_FUZZ:BOOL=ON' "$tree/CMakeCache.txt" 2>/dev/null; then
        echo "fuzz: $tree is not a tree configured with TROVELA_BUILD_FUZZ=ON"
        exit 1
    fi
else
    tree=build/fuzz
    # Without precompiled headers: their gain at -O2 was not measured.
    . scripts/ccache-launcher.sh
    ccache_launcher "$top"
    CC=clang CXX=clang++ cmake -S . -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DTROVELA_BUILD_TESTS=OFF -DTROVELA_BUILD_FUZZ=ON -DTROVELA_SANITIZE="address;undefined" \
        -DTROVELA_PCH=OFF \
        "${launcher[@]}" >/dev/null
fi
cmake --build "$tree" -j "$jobs" --target fuzzers

targets=()
for target in "$tree"/fuzz/*; do
    [ -x "$target" ] && [ -f "$target" ] && targets+=("$target")
done
[ ${#targets[@]} -eq 0 ] && { echo "fuzz: no targets"; exit 0; }

cores="$jobs"
# libFuzzer's least; the seeds are all run whatever the time given (its loop looks at the clock only
# after them): a second of mutations less, no input less. At 2 seconds 129 stand-in targets of a second's
# start took 195 s of a 150 s budget on two cores.
min_seconds=1
budget="${TROVELA_FUZZ_BUDGET:-}"
[ -z "$budget" ] && [ "${CI:-}" = true ] && budget=150
fixed=
if [ -n "${TROVELA_FUZZ_SECONDS:-}" ]; then
    fixed="$TROVELA_FUZZ_SECONDS"
    echo "fuzz: ${#targets[@]} targets, ${fixed}s each, $cores at a time"
elif [ -n "$budget" ]; then
    echo "fuzz: ${#targets[@]} targets in ${budget}s, $cores at a time"
else
    fixed=60
    echo "fuzz: ${#targets[@]} targets, ${fixed}s each, $cores at a time"
fi
started_at=$SECONDS
over_budget=0

# The seconds of the next target: fixed, or its share of the budget still left, counted in rounds of
# one target per core over the targets not yet started and those still running.
seconds=
share() { # targets not yet started and running, this one among them
    if [ -n "$fixed" ]; then
        seconds="$fixed"
        return
    fi
    local left=$((budget - (SECONDS - started_at)))
    local rounds=$((($1 + cores - 1) / cores))
    seconds=$((left / rounds))
    if [ "$seconds" -lt "$min_seconds" ]; then
        seconds=$min_seconds
        over_budget=1
    fi
}

# The targets make their scratch folders under TMPDIR; one folder for the run, removed with the probe.
scratch="$probe/scratch"
mkdir -p "$scratch"
mkdir -p "$tree/artifacts"
status=0

run_target() { # target, seconds
    local name
    name="$(basename "$1")"
    mkdir -p "$tree/corpus/$name"
    local dict=() seeds=()
    [ -f "fuzz/$name.dict" ] && dict=(-dict="fuzz/$name.dict")
    [ -d "fuzz/seeds/$name" ] && seeds=("fuzz/seeds/$name")
    [ -d "$tree/fuzz-seeds/$name" ] && seeds+=("$tree/fuzz-seeds/$name")
    TMPDIR="$scratch" "$1" "${dict[@]}" -max_total_time="$2" -print_final_stats=1 \
        -artifact_prefix="$tree/artifacts/$name-" "$tree/corpus/$name" "${seeds[@]}" >"$tree/$name.log" 2>&1
}

report() { # name, exit status, seconds
    if [ "$2" -eq 0 ]; then
        echo "fuzz: $1: no crash in ${3}s ($(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$tree/$1.log" | grep -o '[0-9]*$' || echo '?') runs)"
    else
        echo "fuzz: $1 FAILED; see $tree/$1.log"
        tail -n 40 "$tree/$1.log"
        status=1
    fi
}

# A pool of one run per core: each run's process id names its target and its seconds. "wait -n -p"
# (which run ended) came with bash 5.1.
if ((BASH_VERSINFO[0] < 5 || (BASH_VERSINFO[0] == 5 && BASH_VERSINFO[1] < 1))); then
    echo "fuzz: bash 5.1 or later is needed to run the targets in a pool (this is $BASH_VERSION)"
    exit 1
fi
declare -A running_name=() running_seconds=()
next=0
while [ "$next" -lt ${#targets[@]} ] || [ ${#running_name[@]} -gt 0 ]; do
    if [ "$next" -lt ${#targets[@]} ] && [ ${#running_name[@]} -lt "$cores" ]; then
        target="${targets[$next]}"
        share $((${#targets[@]} - next + ${#running_name[@]}))
        run_target "$target" "$seconds" &
        running_name[$!]="$(basename "$target")"
        running_seconds[$!]="$seconds"
        next=$((next + 1))
        continue
    fi
    code=0
    ended=
    wait -n -p ended "${!running_name[@]}" || code=$?
    report "${running_name[$ended]}" "$code" "${running_seconds[$ended]}"
    unset "running_name[$ended]" "running_seconds[$ended]"
done
if [ "$over_budget" = 1 ] && [ $((SECONDS - started_at)) -gt "$budget" ]; then
    echo "fuzz: the targets' runs exceed the budget of ${budget}s at ${min_seconds}s each"
fi
echo "fuzz: the runs took $((SECONDS - started_at))s"
exit $status
