#!/usr/bin/env bash
# Builds the project and runs the navigator: on a device folder where it never ran it stops at the
# first start's language page (then the licence agreement and the last page). Other demos are chosen
# with TROVELA_DEMO (below). The program's device folder (build/release/tools/device, or
# TROVELA_DEVICE_ROOT) gets the project's texts and screens, and the Monaco map as its installed data
# set, imported from the shared OpenStreetMap extract (TROVELA_OSM_DIR) once and again whenever the importer is newer
# than the set. Each step says what it does on stderr; on a built tree nothing is redone and the
# navigator starts at once.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top"
say() { echo "run.sh: $*" >&2; }

say "checking the Debian packages (installing what is missing)"
scripts/install-deps.sh >&2
. scripts/ccache-launcher.sh
ccache_launcher "$top"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTROVELA_BUILD_TESTS=OFF "${launcher[@]}" >/dev/null
# The build's own lines go to a log; the terminal gets one progress line ("[step/steps] what").
log=build/release/build.log
say "building build/release (its output in $log)"
status=0
cmake --build build/release -j "$(nproc 2>/dev/null || echo 2)" >"$log" 2>&1 &
build=$!
last=""
while kill -0 "$build" 2>/dev/null; do
    step="$(grep '^\[[0-9]*/[0-9]*\]' "$log" 2>/dev/null | tail -1 || true)"
    if [ -n "$step" ] && [ "$step" != "$last" ]; then
        if [ -t 2 ]; then printf '\r\033[K%s' "${step:0:100}" >&2; else echo "$step" >&2; fi
        last="$step"
    fi
    sleep 1
done
wait "$build" || status=$?
[ -t 2 ] && [ -n "$last" ] && echo >&2
if [ "$status" -ne 0 ]; then
    tail -40 "$log" >&2
    say "the build failed (all of it in $log)"
    exit "$status"
fi

device="${TROVELA_DEVICE_ROOT:-$top/build/release/tools/device}"
content_tool=build/release/tools/content/content
# The project's texts and screens (content/) go into the device folder as the device holds them, again
# only when content/ or the tool changed since the last install.
stamp="$device/trovela/.content-installed"
if [ ! -f "$stamp" ] || [ "$content_tool" -nt "$stamp" ] || [ -n "$(find content -newer "$stamp" -print -quit)" ]; then
    say "installing the texts and screens into $device"
    mkdir -p "$device/trovela"
    "$content_tool" install content "$device" >/dev/null
    touch "$stamp"
fi
# The extract: in TROVELA_OSM_DIR, else in the shared data beside the checkout.
extract="${TROVELA_OSM_DIR:-$top/../shared/data/osm}/monaco.osm.pbf"
importer="build/release/tools/mapset/mapset"
installed="$device/trovela/EU/data/version.dat"
if [ ! -f "$extract" ]; then
    say "no map installed: the extract $extract is not there"
elif [ ! -f "$installed" ] || [ "$importer" -nt "$installed" ]; then
    say "importing the Monaco map into $device/trovela (a minute at most)"
    "$importer" import "$extract" "$device/trovela" >/dev/null || say "the map import failed; running without it"
fi
# The geocoder's content: its settings (the imported sets' names are UTF-8) beside the tools, and the
# street-word aliases in the device's information folder.
cp content/product.cfg build/release/tools/product.cfg
mkdir -p "$device/trovela/info"
cp content/geocode/synonym.afx content/geocode/synonym.typ "$device/trovela/info/"
# The demo to run: by default the navigator (app). TROVELA_DEMO=route routes a trip across Monaco over the installed map, from the Stade
# Louis II in Fontvieille by the Casino of Monte-Carlo to the Larvotto beach (stops given as arguments,
# lat,lon with --vehicle and --shortest as tools/route takes them, route a trip of one's own). Another
# demo is chosen with TROVELA_DEMO (logdemo writes sample log files into a folder it prints; grfxdemo
# draws the graphics engine's test card, by default into build/release/grfxdemo_card.png).
demo="${TROVELA_DEMO:-app}"
# The navigator itself: trovela in its window on the installed device folder, taking clicks, or
# headless with TROVELA_HEADLESS=1 and its frames as PNG files in TROVELA_FRAME_DIR; closing the window,
# Ctrl+C or SIGTERM ends it (on the language page the first start is asked again next time).
if [ "$demo" = app ]; then
    say "starting the navigator on $device"
    TROVELA_DEVICE_ROOT="$device" exec "build/release/bin/trovela" "$@"
fi
if [ "$demo" = route ]; then
    # Without stops of one's own (options only), the demo's.
    if [ "$#" -eq 0 ] || [ "${1#--}" != "$1" ]; then
        set -- 43.7276,7.4155 43.7393,7.4277 43.7445,7.4335 "$@"
    fi
    exec "build/release/tools/route" "$device/trovela" "$@"
fi
# The drive demo: the guidance tick over a simulated drive from the Stade Louis II up to Monaco-Ville,
# printing what guidance shows and says (stops and tools/drive's options as arguments). With
# TROVELA_FRAME_DIR the driving screen's map, following the vehicle, is drawn into that folder as
# frame-NNNN.png after every tick that moved it.
if [ "$demo" = drive ]; then
    if [ "$#" -eq 0 ] || [ "${1#--}" != "$1" ]; then
        set -- 43.7276,7.4155 43.7303,7.4233 "$@"
    fi
    if [ -n "${TROVELA_FRAME_DIR:-}" ]; then
        set -- "$@" --frames "$TROVELA_FRAME_DIR"
    fi
    # The drive's device root is the folder holding the data set's data folder, and its texts and voices
    # are read there: a folder of its own that links the installed set's folders and holds the content,
    # so that the map's folder stays as the import left it.
    drive_device="$top/build/release/tools/drive-device"
    mkdir -p "$drive_device"
    for folder in data polygons cities places; do
        [ -e "$device/trovela/EU/$folder" ] && ln -sfn "$device/trovela/EU/$folder" "$drive_device/$folder"
    done
    if [ ! -f "$drive_device/trovela/.content-installed" ] || [ "$stamp" -nt "$drive_device/trovela/.content-installed" ]; then
        say "installing the texts and voices for the drive into $drive_device"
        "$content_tool" install content "$drive_device" >/dev/null
        touch "$drive_device/trovela/.content-installed"
    fi
    exec "build/release/tools/drive" "$drive_device/data" "$@"
fi
# The scripted session: the navigator headless on the Monaco device, driven by a script of
# content/sessions (by default monaco-address.txt: the address wizard to 7 Avenue Albert II, then the
# drive), a shot of every screen and session.log in a fresh folder it prints at the end. The session
# runs on a copy of the device in that folder, without the trip the navigator saved: a trip left by the
# navigator or an earlier session (the return-trip question after an arrival) would stand in the
# script's way.
if [ "$demo" = session ]; then
    script="${1:-monaco-address.txt}"
    [ -f "$script" ] || script="content/sessions/$script"
    out="$(mktemp -d "${TMPDIR:-/tmp}/trovela-session.XXXXXX")"
    cp -a "$device" "$out/device"
    rm -f "$out/device/trovela/EU/save/usertrip.dat" "$out/device/trovela/EU/save/userstop.dat"
    say "running the session $script on a copy of $device into $out"
    exec "build/release/tools/uisession/uisession" "$out/device" "$script" --out "$out" "${@:2}"
fi
if [ "$demo" = grfxdemo ] && [ "$#" -eq 0 ]; then
    set -- card build/release/grfxdemo_card.png
fi
exec "build/release/tools/$demo" "$@"
