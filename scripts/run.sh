#!/usr/bin/env bash
# Builds the project and runs the navigator: on a device folder where it never ran it stops at the
# first start's language page (then the licence agreement and the last page). Other demos are chosen
# with TROVELA_DEMO (below). The program's device folder (device/
# beside the program, or TROVELA_DEVICE_ROOT) gets the Monaco map as its installed data set, imported
# from the shared OpenStreetMap extract once and again whenever the importer is newer than the set.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top"
scripts/install-deps.sh
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTROVELA_BUILD_TESTS=OFF "${launcher[@]}" >/dev/null
cmake --build build/release -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
device="${TROVELA_DEVICE_ROOT:-$top/build/release/tools/device}"
# The project's texts (content/) go into the device folder first, as the device holds them.
build/release/tools/content/content install content "$device" >/dev/null
extract="$top/../shared/data/osm/monaco.osm.pbf"
importer="build/release/tools/mapset/mapset"
installed="$device/trovela/EU/data/version.dat"
if [ ! -f "$extract" ]; then
    echo "No map installed: the extract $extract is not there." >&2
elif [ ! -f "$installed" ] || [ "$importer" -nt "$installed" ]; then
    echo "Importing the Monaco map into $device/trovela ..."
    "$importer" import "$extract" "$device/trovela" >/dev/null || echo "The map import failed; running without it." >&2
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
    TROVELA_DEVICE_ROOT="$device" exec "build/release/bin/trovela" "$@"
fi
if [ "$demo" = route ]; then
    if [ "$#" -eq 0 ]; then
        set -- 43.7276,7.4155 43.7393,7.4277 43.7445,7.4335
    fi
    exec "build/release/tools/route" "$device/trovela" "$@"
fi
# The drive demo: the guidance tick over a simulated drive from the Stade Louis II up to Monaco-Ville,
# printing what guidance shows and says (stops and tools/drive's options as arguments). With
# TROVELA_FRAME_DIR the driving screen's map, following the vehicle, is drawn into that folder as
# frame-NNNN.png after every tick that moved it.
if [ "$demo" = drive ]; then
    if [ "$#" -eq 0 ]; then
        set -- 43.7276,7.4155 43.7303,7.4233
    fi
    if [ -n "${TROVELA_FRAME_DIR:-}" ]; then
        set -- "$@" --frames "$TROVELA_FRAME_DIR"
    fi
    # The drive's device root is the folder above the data set's data folder, and its texts and
    # voices are read there.
    build/release/tools/content/content install content "$device/trovela/EU" >/dev/null
    exec "build/release/tools/drive" "$device/trovela" "$@"
fi
if [ "$demo" = grfxdemo ] && [ "$#" -eq 0 ]; then
    set -- card build/release/grfxdemo_card.png
fi
exec "build/release/tools/$demo" "$@"
