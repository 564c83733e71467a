#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, AddressSanitizer and UndefinedBehaviorSanitizer in
# build/fuzz and runs each for about a minute (TROVELA_FUZZ_SECONDS), all at once. Fails when a
# target finds a crash; the crashing inputs are kept in build/fuzz/artifacts. Does nothing when clang
# or the fuzzer runtime is missing. The corpora grow in build/fuzz/corpus, outside version control;
# fuzz/<target>.dict, when present, gives a target the tokens of its format.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top"

if ! command -v clang++ >/dev/null || ! command -v clang >/dev/null; then
    echo "fuzz: clang is not installed; skipped"
    exit 0
fi
probe="$(mktemp -d)"
trap 'rm -rf "$probe"' EXIT
printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' >"$probe/p.cpp"
if ! clang++ -fsanitize=fuzzer "$probe/p.cpp" -o "$probe/p" 2>/dev/null; then
    echo "fuzz: the libFuzzer runtime is not installed; skipped"
    exit 0
fi

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTROVELA_BUILD_TESTS=OFF -DTROVELA_BUILD_FUZZ=ON -DTROVELA_SANITIZE="address;undefined;fuzzer-no-link" \
    "${launcher[@]}" >/dev/null
cmake --build build/fuzz -j "$(nproc 2>/dev/null || echo 2)"

seconds="${TROVELA_FUZZ_SECONDS:-60}"
# The targets make their scratch folders under TMPDIR; one folder for the run, removed with the probe.
scratch="$probe/scratch"
mkdir -p "$scratch"
mkdir -p build/fuzz/artifacts
pids=()
names=()
for target in build/fuzz/fuzz/*; do
    [ -x "$target" ] && [ -f "$target" ] || continue
    name="$(basename "$target")"
    mkdir -p "build/fuzz/corpus/$name"
    dict=()
    [ -f "fuzz/$name.dict" ] && dict=(-dict="fuzz/$name.dict")
    TMPDIR="$scratch" "$target" "${dict[@]}" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="build/fuzz/artifacts/$name-" \
        "build/fuzz/corpus/$name" >"build/fuzz/$name.log" 2>&1 &
    pids+=($!)
    names+=("$name")
done

status=0
for i in "${!pids[@]}"; do
    if wait "${pids[$i]}"; then
        echo "fuzz: ${names[$i]}: no crash in ${seconds}s ($(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "build/fuzz/${names[$i]}.log" | grep -o '[0-9]*$' || echo '?') runs)"
    else
        echo "fuzz: ${names[$i]} FAILED; see build/fuzz/${names[$i]}.log"
        tail -n 40 "build/fuzz/${names[$i]}.log"
        status=1
    fi
done
exit $status
