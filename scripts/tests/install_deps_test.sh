#!/usr/bin/env bash
# Runs scripts/install-deps.sh against stand-ins for clang, dpkg-query, apt-cache and apt-get, and
# checks which fuzzer runtime it installs for a given clang: the one of that clang's version, or the
# common package of that version where the release has no separate runtime package.
set -euo pipefail
top="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

# clang version, packages apt knows beyond the usual ones, expected runtime package
check() {
    local version="$1" known="$2" expected="$3"
    local bin="$work/bin-$version"
    mkdir -p "$bin"
    cat >"$bin/clang" <<STUB
#!/bin/sh
echo "Debian clang version $version"
STUB
    # Everything is installed except the fuzzer runtimes.
    cat >"$bin/dpkg-query" <<'STUB'
#!/bin/sh
for last; do :; done
case "$last" in libclang-rt-*|libclang-common-*) exit 1 ;; esac
printf 'install ok installed'
STUB
    cat >"$bin/apt-cache" <<STUB
#!/bin/sh
for p in $known; do [ "\$2" = "\$p" ] && exit 0; done
exit 100
STUB
    cat >"$bin/apt-get" <<STUB
#!/bin/sh
echo "\$@" >>"$work/apt-$version.log"
STUB
    printf '#!/bin/sh\nexec "$@"\n' >"$bin/sudo"
    chmod +x "$bin"/*
    : >"$work/apt-$version.log"
    PATH="$bin:$PATH" bash "$top/scripts/install-deps.sh" >/dev/null
    if grep -q "install .*\\b$expected\\b" "$work/apt-$version.log" && [ "$(grep -c '^install ' "$work/apt-$version.log")" -eq 1 ]; then
        echo "ok: clang $version installs $expected"
    else
        echo "FAILED: clang $version should install $expected; apt-get was called with:"
        cat "$work/apt-$version.log"
        failures=$((failures + 1))
    fi
}

check 16.0.6 "libclang-rt-16-dev" libclang-rt-16-dev
check 19.1.7 "libclang-rt-19-dev libclang-common-19-dev" libclang-rt-19-dev
check 11.0.1 "libclang-common-11-dev" libclang-common-11-dev
[ $failures -eq 0 ]
