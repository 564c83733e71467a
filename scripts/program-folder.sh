# Sourced by the scripts that run the navigator from a built tree (scripts/e2e.sh, scripts/drive-e2e.sh),
# after they set top (the checkout) and say.

# program_folder <tree> <folder>: a program folder of the run's own: the built program folder's files
# linked, the program itself hard-linked (it finds its folder through its own path) or copied, and no
# settings file, so that the run's settings are its own and the tree's are left alone.
program_folder() {
    local tree="$1" folder="$2" entry name
    mkdir -p "$folder"
    for entry in "$tree"/bin/*; do
        name="$(basename "$entry")"
        case "$name" in trovela | user.cfg | user_ro.cfg | *.log) continue ;; esac
        ln -s "$(cd "$(dirname "$entry")" && pwd)/$name" "$folder/$name"
    done
    ln "$tree/bin/trovela" "$folder/trovela" 2>/dev/null || cp "$tree/bin/trovela" "$folder/trovela"
}

# monaco_device <tree> <extract> <device> <log folder>: the content installed and the extract imported
# into a fresh device folder; false, saying which failed, when either did.
monaco_device() {
    local tree="$1" extract="$2" device="$3" logs="$4"
    "$tree/tools/content/content" install content "$device" >"$logs/content.log" 2>&1 ||
        { echo "content install (see $logs/content.log)"; return 1; }
    "$tree/tools/mapset/mapset" import "$extract" "$device/trovela" >"$logs/import.log" 2>&1 ||
        { echo "the Monaco import (see $logs/import.log)"; return 1; }
}

# monaco_extract <tree>: sets extract to the Monaco extract: in TROVELA_OSM_DIR, else the tree's setting
# of that name, else the shared data beside the checkout. Without it the caller's stage is skipped (as the
# tests over it are): says so through the caller's say and ends the script with 0.
monaco_extract() {
    local osm
    osm="${TROVELA_OSM_DIR:-$(sed -n 's/^TROVELA_OSM_DIR:PATH=//p' "$1/CMakeCache.txt" 2>/dev/null)}"
    extract="${osm:-$top/../shared/data/osm}/monaco.osm.pbf"
    if [ ! -f "$extract" ]; then
        say "skipped: the Monaco extract is not at $extract (TROVELA_OSM_DIR names its folder)"
        exit 0
    fi
}
