#!/usr/bin/env bash
# CI's run timed as CI meets it: a fresh clone of the checkout's HEAD, CI=true, pinned to two cores
# (TROVELA_CI_CORES, default 0,1), with a compiler cache of its own that starts empty (CCACHE_DIR in the
# run's folder, no ccache.conf read). Prints each stage's time as scripts/test.sh reports it, the whole,
# and the load of the machine beside the run (sampled every 30 s); the run's log stays in the folder.
#   scripts/ci-time.sh [folder]     (default: a new folder under TMPDIR)
# The extracts and fault inputs are found as from the checkout: the folder gets a link "shared" to the
# checkout's ../shared, beside the clone.
set -uo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cores="${TROVELA_CI_CORES:-0,1}"
run="${1:-$(mktemp -d "${TMPDIR:-/tmp}/trovela-ci-time.XXXXXX")}"
mkdir -p "$run"
run="$(cd "$run" && pwd)"
commit="$(git -C "$top" rev-parse HEAD)"
[ -e "$top/../shared" ] && ln -sfn "$(cd "$top/../shared" && pwd)" "$run/shared"
rm -rf "$run/trovela" "$run/ccache"
git clone -q --no-hardlinks "$top" "$run/trovela" && git -C "$run/trovela" checkout -q "$commit" || exit 1
log="$run/ci.log"
loads="$run/load.txt"
: >"$loads"
(while :; do cut -d' ' -f1 /proc/loadavg >>"$loads"; sleep 30; done) &
sampler=$!
trap 'kill "$sampler" 2>/dev/null' EXIT
echo "ci-time: $commit on cores $cores, in $run (log: $log)"
start=$SECONDS
(cd "$run/trovela" && CI=true CCACHE_DIR="$run/ccache" CCACHE_CONFIGPATH=/dev/null \
    taskset -c "$cores" .ci/run) >"$log" 2>&1
status=$?
took=$((SECONDS - start))
kill "$sampler" 2>/dev/null
grep '^test.sh: ' "$log" | sed 's/^test.sh: /  /'
grep -E '^fuzz: the runs took|tests passed|tests failed out of' "$log" | sed 's/^/  /'
echo "ci-time: exit $status after $took s ($((took / 60)) min); load beside it $(sort -n "$loads" | head -1)-$(sort -n "$loads" | tail -1) (1-minute average, $(wc -l <"$loads") samples)"
exit $status
