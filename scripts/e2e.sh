#!/usr/bin/env bash
# The navigator run as a person runs it, from a built tree (default build/asan, whose thread stacks are
# the release's): headless on a freshly imported Monaco device folder, with scripted input
# (TROVELA_INPUT, platform/window/ScreenScript.h).
#   1. The first start walked: the language, licence and setup pages, each frame of a page the program
#      does not fill against the same document drawn by the widget framework alone (tools/uishow),
#      loosely (scripts/pngdiff.py); the last Next ends on the home screen and the settings remember both
#      wizards; the window's close ends the program with 0.
#   2. A second first start declines the licence: the program ends by itself, with 0, within seconds.
#   3. A third start is ended by SIGTERM on its language page, with 0.
#   4. Speech: tools/say and a short tools/drive --speak into WAV files that hold speech (sox: longer
#      than a second, RMS above silence); a voice that is not installed refused; the recorded voice
#      with UK English, which it lacks, gives way to the language's own, said on stderr.
# Everything lands in <tree>/e2e (frames, pictures, logs); the tree's own files are left alone (the
# program runs from a folder of links, so its settings file is the run's). Exit 1 on any failure.
set -uo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top"
. scripts/program-folder.sh
tree="${1:-build/asan}"
work="$tree/e2e"
say() { echo "e2e.sh: $*"; }
failures=0
fail() {
    say "FAILED: $*"
    failures=$((failures + 1))
}

for tool in bin/trovela tools/uishow tools/content/content tools/mapset/mapset tools/say tools/drive; do
    if [ ! -x "$tree/$tool" ]; then
        say "FAILED: $tree/$tool is not built"
        exit 1
    fi
done
# Without the Monaco extract the stage is skipped, as the tests over it are.
monaco_extract "$tree"

rm -rf "$work"
mkdir -p "$work/run" "$work/program"
chmod 700 "$work/run"
device="$work/device"
problem="$(monaco_device "$tree" "$extract" "$device" "$work")" || fail "$problem"
program_folder "$tree" "$work/program"
program="$work/program/trovela"

export XDG_RUNTIME_DIR="$top/$work/run" TROVELA_HEADLESS=1 TROVELA_DEVICE_ROOT="$top/$device"
# The panel's points of the pages' buttons (800 x 480, the documents' 400 x 240 doubled).
next="670 430"
accept="200 430"
decline="600 430"

run_program() { # name, input script text, seconds allowed; sets rc and took
    local name="$1" script="$2" seconds="$3" start
    mkdir -p "$work/$name"
    printf '%s\n' "$script" >"$work/$name.input"
    start=$SECONDS
    TROVELA_INPUT="$top/$work/$name.input" TROVELA_FRAME_DIR="$top/$work/$name" \
        timeout "$seconds" "$program" >"$work/$name.log" 2>&1
    rc=$?
    took=$((SECONDS - start))
    if grep -q "^input" "$work/$name.log"; then
        fail "$name: the input script did not run as written (see $work/$name.log)"
    fi
}

# 1. The first start, walked: the language, the licence, then the setup pages (GPS, units, updates,
# traffic), each moved on by its Next.
run_program walk "wait
snap language
tap $next
wait
snap eula
tap $accept
wait
snap gps
tap $next
wait
snap units
tap $next
wait
snap updates
tap $next
wait
snap traffic
tap $next
wait
snap home
close" 240
[ "$rc" -eq 0 ] || fail "walk: the program ended with $rc after ${took} s (see $work/walk.log)"
# The pages the program fills from what is installed (the licence's text, the units' settings) are left
# out of the comparison with the bare document.
for page in language gps updates traffic; do
    reference="$work/walk/uishow_$page.png"
    "$tree/tools/uishow" "$device" "firstrun_$page" 800 480 --png "$reference" >"$work/uishow_$page.log" 2>&1 ||
        fail "uishow firstrun_$page (see $work/uishow_$page.log)"
    if [ ! -f "$work/walk/$page.png" ]; then
        fail "walk: no frame of the $page page"
    elif ! python3 scripts/pngdiff.py "$reference" "$work/walk/$page.png"; then
        fail "walk: the $page page differs from uishow's drawing ($work/walk/$page.png against $reference)"
    fi
done
settings="$work/program/user.cfg"
for key in LanguageWizardFirstRun HomeScreenUseFirstRun; do
    grep -q "\"$key\"=0" "$settings" 2>/dev/null || fail "walk: $settings does not hold $key=0"
done

# 2. A first start that declines the licence.
rm -f "$settings"
run_program decline "wait
tap $next
wait
snap eula
tap $decline" 60
[ "$rc" -eq 0 ] || fail "decline: the program ended with $rc after ${took} s (see $work/decline.log)"
say "decline: ended with $rc after ${took} s from the start"

# 3. SIGTERM on the language page.
rm -f "$settings"
mkdir -p "$work/sigterm"
TROVELA_FRAME_DIR="$top/$work/sigterm" "$program" >"$work/sigterm.log" 2>&1 &
pid=$!
for _ in $(seq 1 600); do
    [ -f "$work/sigterm/frame_000001.png" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
kill -TERM "$pid" 2>/dev/null
ended=0
for _ in $(seq 1 300); do
    kill -0 "$pid" 2>/dev/null || { ended=1; break; }
    sleep 0.1
done
if [ "$ended" -eq 0 ]; then
    kill -KILL "$pid" 2>/dev/null
    fail "sigterm: the program still ran 30 s after SIGTERM"
fi
wait "$pid"
rc=$?
[ "$rc" -eq 0 ] || fail "sigterm: the program ended with $rc (see $work/sigterm.log)"

# 4. Speech.
speech() { # name, wav: holds speech?
    local stat length rms
    stat="$(sox "$2" -n stat 2>&1)"
    length="$(echo "$stat" | awk '/^Length/ {print $3}')"
    rms="$(echo "$stat" | awk '/^RMS +amplitude/ {print $3}')"
    say "$1: ${length:-no} s, RMS ${rms:-none}"
    awk -v l="${length:-0}" -v r="${rms:-0}" 'BEGIN { exit !(l > 1.0 && r > 0.01) }' || fail "$1: $2 holds no speech"
}
"$tree/tools/say" "$device" --voice Frank --text "In two hundred metres, turn left onto Boulevard Albert Premier." \
    --out "$work/say.wav" >"$work/say.log" 2>&1 || fail "say ended with $? (see $work/say.log)"
speech say "$work/say.wav"
# A voice that is not installed is said so, not spoken by another.
if "$tree/tools/say" "$device" --voice Nobody --text "Hello" --out "$work/nobody.wav" >"$work/nobody.log" 2>&1 ||
    ! grep -q 'no voice "Nobody" is installed' "$work/nobody.log"; then
    fail "say: a voice that is not installed was not refused (see $work/nobody.log)"
fi
# The recorded voice chosen with UK English, which it does not speak: the language's own voice speaks
# in its place, and say says so.
program_folder "$tree" "$work/uk"
printf '[Language]\n"UseSystem"=0\n"Language"=1\n' >"$work/uk/user.cfg"
"$tree/tools/say" "$device" --program "$top/$work/uk" --voice Standard --text "In two hundred metres, turn left." \
    --out "$work/uk.wav" >"$work/uk.log" 2>&1 || fail "say in UK English ended with $? (see $work/uk.log)"
grep -q 'speaking with "Eleanor"' "$work/uk.log" || fail "say in UK English did not say which voice spoke (see $work/uk.log)"
speech "say in UK English" "$work/uk.wav"
# The drive's device: the set's folders linked beside the content, as scripts/run.sh makes it.
drive_device="$work/drive-device"
mkdir -p "$drive_device"
for folder in data polygons cities places; do
    [ -e "$device/trovela/EU/$folder" ] && ln -s "$top/$device/trovela/EU/$folder" "$drive_device/$folder"
done
"$tree/tools/content/content" install content "$drive_device" >>"$work/content.log" 2>&1 || fail "content install for the drive"
TROVELA_AUDIO_WAV="$top/$work/drive.wav" "$tree/tools/drive" "$drive_device/data" 43.7276,7.4155 43.7303,7.4233 --speak \
    >"$work/drive.log" 2>&1 || fail "drive --speak ended with $? (see $work/drive.log)"
speech drive "$work/drive.wav"

if [ "$failures" -gt 0 ]; then
    say "$failures check(s) failed; the runs' files are in $work"
    exit 1
fi
say "the program's runs and speech passed"
