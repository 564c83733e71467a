#!/usr/bin/env bash
# A guided drive of the navigator itself, as a driver has one: the program from a built tree (default
# build/asan) headless on a Monaco device folder, its positions from gpsd fed by gpsfake from a recorded
# drive (scripts/drive-e2e/data/monaco-drive.nmea, described beside it: standing at the Casino, then
# driving, with a turn off the route the navigator plans), the destination picked by posted input
# (TROVELA_INPUT), frames, sound and the turn list an SDK client gets (tools/sdkclient turns) captured.
# It checks what a person would look for:
#   - speech: the WAV files of the run hold over 5 s of sound (sox);
#   - the map moves between fixes, the chevron is where the fix projects, the fix guidance leaves the
#     route at is followed by a new route within 2 s, the arrival (scripts/drive-e2e/check.py).
# PNGs of the drive go to <tree>/gallery/drive-e2e-*.png; the run's files stay in <tree>/drive-e2e.
# The device folder of scripts/e2e.sh is used when it is there (its import takes half a minute). Every
# failing check prints what it measured. Exit 1 on any failure.
set -uo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top"
. scripts/program-folder.sh
tree="${1:-build/asan}"
work="$tree/drive-e2e"
data="scripts/drive-e2e"
drive="$data/data/monaco-drive"
setting() { sed -n "s/^$1=//p" "$drive.txt"; }
say() { echo "drive-e2e.sh: $*"; }
failures=0
fail() {
    say "FAILED: $*"
    failures=$((failures + 1))
}
for tool in bin/trovela tools/content/content tools/mapset/mapset tools/sdkclient/sdkclient; do
    [ -x "$tree/$tool" ] || { say "FAILED: $tree/$tool is not built"; exit 1; }
done
for program in gpsfake gpsd sox python3 stdbuf; do
    command -v "$program" >/dev/null || { say "FAILED: $program is not installed (scripts/install-deps.sh)"; exit 1; }
done
# The frames are read with PIL, which the system's interpreter has where another one first on the path
# may not.
imaging=""
for interpreter in python3 /usr/bin/python3; do
    "$interpreter" -c 'import PIL' 2>/dev/null && { imaging="$interpreter"; break; }
done
[ -n "$imaging" ] || { say "FAILED: no python3 with PIL (python3-pil, scripts/install-deps.sh)"; exit 1; }
monaco_extract "$tree"

rm -rf "$work"
mkdir -p "$work/run" "$work/frames" "$work/audio"
chmod 700 "$work/run"
device="$work/device"
if [ -d "$tree/e2e/device/trovela/EU/data" ]; then
    cp -a "$tree/e2e/device" "$device"
else
    problem="$(monaco_device "$tree" "$extract" "$device" "$work")" || fail "$problem"
fi
program_folder "$tree" "$work/program"
# Past the first start, the day map whatever the hour, the receiver gpsd's.
cat >"$work/program/user.cfg" <<'CFG'
[User Settings]
"DayNightMode"=0
[GPS]
"GPSReceiver"=6
[Application]
"LanguageWizardFirstRun"=0
"HomeScreenUseFirstRun"=0
CFG
free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
port="$(free_port)"
sdk_port="$(free_port)"
printf '[ConnectionInfo1]\n"Port"=%s\n' "$sdk_port" >>"$work/program/user.cfg"
printf '[HKLM\\System\\CurrentControlSet\\GPS Intermediate Driver]\n"GpsdAddress"="127.0.0.1:%s"\n' "$port" \
    >"$top/$device.registry"

# The panel's points (800 x 480) of the buttons and rows the driver presses: the driving screen's menu,
# Where to, Address, the first city, the street's row, the house number's match, Next, Show Route, then
# Go, or Drive where the route's page has come by then (the same point on both pages). A search's
# rows come a while after the typing's echo: the caret moved left and back, each with its frame, gives
# the search that while.
typed() { # text
    python3 -c 'import sys; [print("char %d" % ord(c)) for c in sys.argv[1]]' "$1"
    printf 'wait\nkey 37\nwait\nkey 39\nwait\nkey 37\nwait\nkey 39\nwait\n'
}
{
    echo "tap 712 442"
    echo "wait"
    echo "tap 96 88"
    echo "wait"
    echo "tap 96 88"
    echo "wait"
    typed "$(setting city)"
    echo "tap 400 110"
    echo "wait"
    typed "$(setting street)"
    echo "tap 400 154"
    echo "wait"
    typed "$(setting house)"
    echo "tap 300 154"
    echo "wait"
    echo "tap 495 60"
    echo "wait"
    echo "snap destination"
    echo "tap 400 430"
    echo "wait"
    echo "tap 663 430"
    echo "wait"
    echo "snap go"
} >"$work/wizard"
# The driver picks the destination once the navigator has its fix (its position's blue mark drawn at the
# driving view's anchor: the route is then planned from where the car stands). The script is a pipe the
# navigator's player reads line by line; its rest is written when the newest frame shows the mark (at
# most 90 s on). The car drives off once a frame after the "go" snap shows the driving screen's chevron
# at the anchor (the file "driving" then exists; at most 180 s on).
mkfifo "$work/input"
"$imaging" - "$top/$work/input" "$top/$work/frames" "$work/wizard" "$top/$work/driving" >"$work/wizard.log" 2>&1 <<'PY' &
import glob, os, sys, time
from PIL import Image
ANCHOR = (400, 360)        # where the driving view puts the position (800 x 480)
BOX = 22                   # half the side of the box looked at
MARK_PIXELS = 40           # of the position mark's blue in it
FIX_WAIT = 90.0
DRIVE_WAIT = 180.0
def shown(image):
    box = image.crop((ANCHOR[0] - BOX, ANCHOR[1] - BOX, ANCHOR[0] + BOX, ANCHOR[1] + BOX))
    return sum(1 for p in box.getdata() if p[0] < 60 and 70 <= p[1] <= 125 and p[2] >= 190) >= MARK_PIXELS
pipe = open(sys.argv[1], "w")
pipe.write("wait\n")
pipe.flush()
end = time.time() + FIX_WAIT
seen = None
while time.time() < end:
    frames = sorted(glob.glob(os.path.join(sys.argv[2], "frame_*.png")))
    if frames and frames[-1] != seen:
        try:
            if shown(Image.open(frames[-1]).convert("RGB")):
                seen = frames[-1]
                break
        except OSError:
            pass  # a frame being written
    time.sleep(0.2)
print("the fix shown at %s" % seen if seen else "no fix shown within %d s" % FIX_WAIT)
pipe.write(open(sys.argv[3]).read())
pipe.close()
go = os.path.join(sys.argv[2], "go.png")
end = time.time() + DRIVE_WAIT
driving = None
while time.time() < end and driving is None:
    if os.path.exists(go):
        given = os.path.getmtime(go)
        frames = sorted(glob.glob(os.path.join(sys.argv[2], "frame_*.png")))
        try:
            if frames and os.path.getmtime(frames[-1]) > given and shown(Image.open(frames[-1]).convert("RGB")):
                driving = frames[-1]
                open(sys.argv[4], "w").close()
        except OSError:
            pass  # a frame being written
    time.sleep(0.2)
print("the driving screen shown at %s" % driving if driving else "no driving screen within %d s" % DRIVE_WAIT)
PY
wizard=$!

# The drive at two and a half times its pace, so that the stage stays near a minute under the
# sanitizers; each fix keeps its receiver's time, a second after the one before, and waits for the
# navigator's frames of the one before (a busy machine drives slower).
period=0.4
export XDG_RUNTIME_DIR="$top/$work/run" TROVELA_HEADLESS=1 TROVELA_DEVICE_ROOT="$top/$device"
python3 "$data/feed.py" --log "$drive.nmea" --port "$port" --go "$top/$work/driving" \
    --frames "$top/$work/frames" --sent "$work/sent.txt" --period "$period" >"$work/feed.log" 2>&1 &
feeder=$!
# The navigator looks for gpsd as it starts: gpsd is to answer by then.
python3 -c 'import socket, sys, time
end = time.time() + 20
while time.time() < end:
    try:
        socket.create_connection(("127.0.0.1", int(sys.argv[1])), 1).close()
        sys.exit(0)
    except OSError:
        time.sleep(0.1)
sys.exit(1)' "$port" || fail "gpsd did not answer on port $port within 20 s (see $work/feed.log)"
start=$SECONDS
TROVELA_INPUT="$top/$work/input" TROVELA_FRAME_DIR="$top/$work/frames" TROVELA_AUDIO_DIR="$top/$work/audio" \
    "$work/program/trovela" >"$work/program.log" 2>&1 &
navigator=$!
# The navigator's turn list as an SDK client sees it, each line stamped with its wall time; the
# client's settings (its connection to the navigator) in a folder of the run's.
mkdir -p "$work/sdk"
printf '[ConnectionInfo0]\n"Enabled"=1\n"ListenForSockets"=0\n"Port"=%s\n"Port2"=0\n"ConnectionType"="SDK"\n"ListenerIP"="127.0.0.1"\n[ClientInfo]\n"DeviceType"="Other"\n' \
    "$sdk_port" >"$work/sdk/user.cfg"
stdbuf -oL "$tree/tools/sdkclient/sdkclient" --settings "$top/$work/sdk" --wait 120 --timeout 400 turns 2>&1 |
    python3 -u -c 'import sys, time
for line in sys.stdin:
    print("%.3f %s" % (time.time(), line), end="", flush=True)' >"$work/turns.txt" &
client=$!
wait "$feeder"
kill "$wizard" 2>/dev/null
kill -TERM "$navigator" 2>/dev/null
kill -TERM "$client" 2>/dev/null
wait "$navigator"
rc=$?
say "the drive took $((SECONDS - start)) s; the navigator ended with $rc"
[ "$rc" -eq 0 ] || fail "the navigator ended with $rc (see $work/program.log)"
grep -q "^input" "$work/program.log" && fail "the input script did not run as written (see $work/program.log)"
[ -f "$work/frames/go.png" ] || fail "the destination was not picked (frames in $work/frames)"
[ -f "$work/driving" ] || fail "no driving screen with the chevron after Drive (see $work/wizard.log)"

# Speech: the WAV files of the run longer than the buttons' clicks (a quarter of a second), with sound.
total=0
spoken=0
for wav in "$work"/audio/*.wav; do
    [ -f "$wav" ] || continue
    read -r length rms < <(sox "$wav" -n stat 2>&1 | awk '/^Length/ {l = $3} /^RMS +amplitude/ {r = $3} END {print l + 0, r + 0}')
    if awk -v l="$length" -v r="$rms" 'BEGIN { exit !(l > 0.5 && r > 0.01) }'; then
        spoken=$((spoken + 1))
        total="$(awk -v a="$total" -v b="$length" 'BEGIN { print a + b }')"
    fi
done
say "speech: $spoken of $(ls "$work"/audio/*.wav 2>/dev/null | wc -l) sound files spoken, $total s"
awk -v t="$total" 'BEGIN { exit !(t > 5.0) }' || fail "speech: $total s spoken, not over 5 s"

"$imaging" "$data/check.py" --frames "$work/frames" --sent "$work/sent.txt" --turns "$work/turns.txt" \
    --departure "$(setting departure)" --left "$(setting left)" --gallery "$tree/gallery" || failures=$((failures + 1))

if [ "$failures" -gt 0 ]; then
    say "$failures check(s) failed; the run's files are in $work"
    exit 1
fi
say "the guided drive passed"
