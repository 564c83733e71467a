#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need. Safe to run again: it only
# installs what is missing. The fuzzer runtime is the one that belongs to the installed clang, whatever
# its version: Debian ships it as libclang-rt-N-dev (or, in older releases, inside
# libclang-common-N-dev). Routino (its planetsplitter and library) is the router the route benchmarks
# are set beside. libpng and libjpeg are the graphics engine's codecs; pixman and cairo are the
# references its pixel loops and shapes are checked and measured against. SDL2 shows the panel on the
# desktop; Mesa's EGL and GLES 1 (loaded at run time) are the 3D landmarks' renderer; Xvfb is the X
# server the window test starts. libupnp's ixml parses and prints the attribute element of places and
# the voice list. ICU's message formatter and moodycamel's blocking queue are the references of the
# marked-text and speech-queue benchmarks. gpsd is the platform's GPS driver; the tests replay NMEA
# logs through it with gpsfake (gpsd-clients), and the guided drive's frames are read with PIL. ALSA is the sound output; Tremor (libvorbisidec)
# decodes the Ogg Vorbis prompts, and the reference Vorbis library encodes the tests' fixtures and
# stands beside it in the benchmark; espeak-ng speaks and oggenc encodes the installed prompts, and
# sox makes the interface sounds and measures what the tests play; pocketsphinx with its US English
# model hears the voice commands. FreeType rasterises the font
# manager's glyphs from the DejaVu fonts. gSOAP's code generator and runtime (with its OpenSSL
# transport) carry the web services' SOAP messages. AGG resamples the POI icons made from user pictures.
# libdbus carries the power notifications' sleep watcher; its tests start a private bus with
# dbus-daemon and send signals with dbus-send.
set -euo pipefail

PACKAGES=(
    build-essential cmake ninja-build pkg-config ccache
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    clang lld
    libssl-dev
    zlib1g-dev
    libcurl4-openssl-dev
    libmimalloc-dev libjemalloc-dev libdeflate-dev
    libosmium2-dev libprotozero-dev libbz2-dev libexpat1-dev
    libproj-dev libboost-dev
    libicu-dev libconcurrentqueue-dev
    libsqlite3-dev
    routino libroutino-dev
    libpng-dev libjpeg62-turbo-dev libpixman-1-dev libcairo2-dev
    libgdk-pixbuf-2.0-dev libsdl2-dev
    libupnp-dev
    libfreetype-dev fonts-dejavu-core
    libinih-dev
    libsqlite3-dev
    gpsd gpsd-clients python3-pil
    libegl1 libgles1 libegl-mesa0 libgl1-mesa-dri xvfb
    libasound2-dev libogg-dev libvorbisidec-dev libvorbis-dev
    espeak-ng libespeak-ng-dev vorbis-tools sox
    libpocketsphinx-dev pocketsphinx-en-us
    gsoap libgsoap-dev
    libagg-dev
    libdbus-1-dev dbus-daemon dbus-bin
)

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
updated=0

installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

install_missing() {
    local missing=()
    for p in "$@"; do
        installed "$p" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    if [ $updated -eq 0 ]; then
        $SUDO apt-get update -qq
        updated=1
    fi
    $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# The major version of the clang on the path: its own name for its version, e.g. "14" of 14.0.6.
clang_major() {
    clang --version 2>/dev/null | sed -n 's/.*clang version \([0-9][0-9]*\).*/\1/p' | head -n 1
}

install_missing "${PACKAGES[@]}"

major="$(clang_major)"
if [ -n "$major" ]; then
    runtime="libclang-rt-$major-dev"
    if ! installed "$runtime" && ! apt-cache show "$runtime" >/dev/null 2>&1; then
        if [ $updated -eq 0 ]; then
            $SUDO apt-get update -qq
            updated=1
        fi
        apt-cache show "$runtime" >/dev/null 2>&1 || runtime="libclang-common-$major-dev"
    fi
    install_missing "$runtime"
fi
