#!/usr/bin/env bash
# Builds the benchmarks in Release and runs each one. Every benchmark measures our code beside the
# reference it competes with in the same run and prints the ratios.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top"
scripts/install-deps.sh
. scripts/ccache-launcher.sh
ccache_launcher "$top"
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
# Each benchmark prints its goals as it ends (bench/PairedRatios.h) and appends them here; the table of
# all of them closes the run. A goal missed is reported, not a failure: the machine is shared.
goals="$(mktemp)"
trap 'rm -f "$log" "$goals"' EXIT
export TROVELA_BENCH_GOALS="$goals"
# A benchmark must end by itself: one that outlives its time-out (a lost wake-up, a hang) is stopped,
# the rest still run, and the run fails at its end.
limit="${TROVELA_BENCH_TIMEOUT:-1800}"
found=0
failed=()
for b in build/bench/bench/*; do
    [ -x "$b" ] && [ -f "$b" ] || continue
    found=1
    echo "== $(basename "$b")"
    rc=0
    timeout --kill-after=10 "$limit" "$b" "$@" || rc=$?
    if [ "$rc" -eq 124 ] || [ "$rc" -eq 137 ]; then
        echo "bench.sh: $(basename "$b") did not end within $limit s and was stopped" >&2
        failed+=("$(basename "$b") (time-out)")
    elif [ "$rc" -ne 0 ]; then
        echo "bench.sh: $(basename "$b") failed (exit $rc)" >&2
        failed+=("$(basename "$b") (exit $rc)")
    fi
done
if [ $found -eq 0 ]; then
    echo "bench.sh: no benchmark was built" >&2
    exit 1
fi
echo
echo "== goals ($(date -u '+%Y-%m-%d %H:%M UTC'), load $(cut -d' ' -f1-3 /proc/loadavg))"
if [ -s "$goals" ]; then
    met="$(grep -c $'\tmet$' "$goals" || true)"
    total="$(wc -l <"$goals")"
    { printf 'benchmark\tgoal\tmeasured\twanted\tverdict\n'; cat "$goals"; } |
        awk -F'\t' '{ printf "%-22s %-66s %-14s %-14s %s\n", $1, $2, $3, $4, $5 }'
    echo "$met of $total goals met"
else
    echo "no benchmark printed a goal"
fi
if [ ${#failed[@]} -gt 0 ]; then
    echo "bench.sh: failed: ${failed[*]}" >&2
    exit 1
fi
