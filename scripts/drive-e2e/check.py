#!/usr/bin/env python3
"""Checks a guided drive of the navigator (scripts/drive-e2e.sh) against the fixes it was fed.

Each fix of the drive is checked on the last frame presented before the next fix came (a frame's
time is its file's), from the first fix after the destination was given:
  - the map moves: two checked frames of fixes in a row differ in more than --moved of the map's
    pixels (the map between the driving screen's panels, the chevron's box left out);
  - the chevron is where the fix projects: in follow mode the view puts the matched position at its
    anchor (--anchor, the driving view's 400,360 on the 800 x 480 panel), and the chevron's blue
    fills part of the box around it.
The turn list the navigator sends an SDK client (sdkclient turns, each line stamped with its wall
time, --turns) gives the rest:
  - the departure re-routes within --reroute seconds: a list other than the one in force when the
    fix guidance re-routes at was fed (--departure, its index among the drive's fixes; --left, the
    first fix off the route, only printed), and no "determining the route" placeholder, comes within
    that time;
  - the arrival: a list whose first turn is the arrival's ("Approaching <the stop>").
Each check that fails prints what it measured. A few frames of the drive go to --gallery as
drive-e2e-<what>.png. Exit 0 when every check passed, 1 otherwise.

check.py --frames <folder> --sent <file> --turns <file> --departure <index> [--left <index>]
         --gallery <folder> [--anchor x,y] [--moved share] [--reroute s]"""
import argparse
import glob
import os
import shutil
import sys

from PIL import Image

# The driving screen's map between its panels (navdlg_2d on the 800 x 480 panel): below the
# instruction, the distance and the "no GPS" line, above the bottom band, left of the map's buttons.
MAP_TOP = 144
MAP_BOTTOM = 372
MAP_RIGHT = 720
CHANGED = 32              # a channel's difference that makes a pixel changed
CHEVRON_BOX = 22          # half the side of the box around the anchor
# Lone fix pairs over which the map may stand still in a drive (see the check of the map moving).
MAX_LONE_STILL = 3
CHEVRON_PIXELS = 40       # of the chevron's blue in that box


def chevron_blue(p):
    return p[0] < 60 and 70 <= p[1] <= 125 and p[2] >= 190


def count(image, box, test):
    region = image.crop(box)
    return sum(1 for p in region.getdata() if test(p))


def read_turns(path):
    """The stamped lines of "sdkclient turns": (time, the instruction texts) per instructions message."""
    turns = []
    if not os.path.exists(path):
        return turns
    for line in open(path, encoding="utf-8", errors="replace"):
        stamp, _, rest = line.partition(" ")
        if not rest.startswith("instructions "):
            continue
        texts = tuple(rest.split('"')[1:-1:2])
        turns.append((float(stamp), texts))
    return turns


def placeholder(texts):
    # While a route is being made the list holds no turn of it.
    first = texts[0].lower() if texts else ""
    return not first or "route" in first and ("determining" in first or "calculat" in first)


def arrived(texts):
    # Guidance's arrival at the stop sends "Approaching <the stop>", as tools/drive prints it (ARRIVAL).
    first = texts[0].lower() if texts else ""
    return first.startswith("approaching") or "arrived" in first


def changed_pixels(a, b, box):
    pa, pb = a.crop(box).getdata(), b.crop(box).getdata()
    return sum(1 for x, y in zip(pa, pb) if max(abs(x[0] - y[0]), abs(x[1] - y[1]), abs(x[2] - y[2])) > CHANGED)


def map_moved(a, b, chevron):
    """The share of the map's pixels that changed, the chevron's own box left out (it turns by itself)."""
    box = (0, MAP_TOP, MAP_RIGHT, MAP_BOTTOM)
    area = (box[2] - box[0]) * (box[3] - box[1]) - (chevron[2] - chevron[0]) * (chevron[3] - chevron[1])
    return (changed_pixels(a, b, box) - changed_pixels(a, b, chevron)) / float(area)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--frames", required=True)
    parser.add_argument("--sent", required=True)
    parser.add_argument("--turns", required=True)
    parser.add_argument("--departure", type=int, required=True)
    parser.add_argument("--left", type=int, default=-1, help="the first fix off the route, for the record")
    parser.add_argument("--gallery", required=True)
    parser.add_argument("--anchor", default="400,360")
    parser.add_argument("--moved", type=float, default=0.01)
    parser.add_argument("--reroute", type=float, default=2.0)
    args = parser.parse_args()
    ax, ay = (int(v) for v in args.anchor.split(","))
    failures = []

    go = os.path.join(args.frames, "go.png")
    if not os.path.exists(go):
        print("check.py: FAILED: no go.png, the destination was never given")
        return 1
    given = os.path.getmtime(go)
    frames = sorted((os.path.getmtime(f), f) for f in glob.glob(os.path.join(args.frames, "frame_*.png")))
    fixes = []
    for line in open(args.sent):
        t, index, lat, lon = line.split()
        if int(index) >= 0:
            fixes.append((float(t), int(index), float(lat), float(lon)))
    if not fixes:
        print("check.py: FAILED: no fix of the drive was sent")
        return 1

    # The frame each fix is checked on: the last one before the next fix (or 3 s after the last).
    checked = []
    for k, (t, index, lat, lon) in enumerate(fixes):
        until = fixes[k + 1][0] if k + 1 < len(fixes) else t + 3.0
        shown = [f for f in frames if t <= f[0] < until and f[0] >= given]
        checked.append((t, index, shown[-1][1] if shown else None))
    missing = [index for _, index, f in checked if f is None]
    print("check.py: %d fixes, %d frames after the destination, %d fixes without a frame of their own"
          % (len(fixes), sum(1 for f in frames if f[0] >= given), len(missing)))

    images = {}

    def load(path):
        if path not in images:
            images[path] = Image.open(path).convert("RGB")
        return images[path]

    box = (ax - CHEVRON_BOX, ay - CHEVRON_BOX, ax + CHEVRON_BOX, ay + CHEVRON_BOX)

    # The map moves between fixes. Before a turn too sharp to swing the vehicle symbol round, the symbol
    # waits at the end of its link for the next fix: the map may stand still for one fix pair now and
    # then, never for two pairs in a row nor more than MAX_LONE_STILL times in the drive.
    still = []
    lone = []
    previous = None
    last_still = None
    for t, index, path in checked:
        if path is None:
            continue
        if previous is not None and previous[1] != path:
            share = map_moved(load(previous[1]), load(path), box)
            if share <= args.moved:
                text = "%d-%d %.4f" % (previous[0], index, share)
                if last_still is not None and last_still == previous[0]:
                    still.append(text)
                else:
                    lone.append(text)
                last_still = index
        elif previous is not None:
            still.append("%d-%d same frame" % (previous[0], index))
        previous = (index, path)
    if len(lone) > MAX_LONE_STILL:
        still = lone + still
    elif lone:
        print("check.py: the map stood still for one fix pair at %s (the symbol waiting before a sharp turn)"
              % "; ".join(lone))
    if missing:
        failures.append("the map: no frame presented between fix %s and the next" % ", ".join(map(str, missing[:12])))
    if still:
        failures.append("the map did not move between fixes (share of map pixels changed): " + "; ".join(still[:12]))

    # The chevron at the anchor.
    absent = []
    for t, index, path in checked:
        if path is None:
            continue
        image = load(path)
        blue = count(image, box, chevron_blue)
        if blue < CHEVRON_PIXELS:
            absent.append("fix %d: %d in %s" % (index, blue, os.path.basename(path)))
    if absent:
        failures.append("the chevron is not at %d,%d (pixels of its blue in the %d px box, %d needed): %s"
                        % (ax, ay, 2 * CHEVRON_BOX, CHEVRON_PIXELS, "; ".join(absent[:12])))

    # The departure's re-route and the arrival, in the turn list the navigator sends its SDK clients.
    turns = read_turns(args.turns)
    left = [f for f in fixes if f[1] == args.departure]
    if not turns:
        failures.append("the re-route and the arrival: the navigator sent no turn list (%s)" % args.turns)
    elif not left:
        failures.append("the re-route: the drive has no fix %d" % args.departure)
    else:
        t0 = left[0][0]
        before = [(t, texts) for t, texts in turns if t <= t0]
        after = [(t, texts) for t, texts in turns if t > t0]
        planned = before[-1][1] if before else None
        changed = [(t, texts) for t, texts in after if planned is not None and texts != planned and not placeholder(texts)]
        if planned is None:
            failures.append("the re-route: no turn list before the fix guidance re-routes at (the first came %+.1f s after it)"
                            % (turns[0][0] - t0))
        elif not changed:
            failures.append("the re-route: the turn list stayed %s after fix %d" % (planned, args.departure))
        elif changed[0][0] - t0 > args.reroute:
            failures.append("the re-route: the new turn list came %.1f s after fix %d, over %.1f s (%s, then %s)"
                            % (changed[0][0] - t0, args.departure, args.reroute, planned, changed[0][1]))
        else:
            print("check.py: the new turn list came %.1f s after the fix guidance re-routed at: %s"
                  % (changed[0][0] - t0, changed[0][1][:2]))
        first_off = [f for f in fixes if f[1] == args.left]
        if changed and first_off:
            print("check.py: and %.1f s after the first fix off the route" % (changed[0][0] - first_off[0][0]))
        if not any(arrived(texts) for _, texts in turns):
            failures.append("the arrival: no turn list said the arrival (the last: %s)" % (turns[-1][1],))

    last = fixes[-1][0]
    final = [f for f in frames if f[0] >= last]

    # The gallery: the destination given, the start, the departure, the middle and the end of the drive.
    os.makedirs(args.gallery, exist_ok=True)
    picks = {"destination": go}
    drawn = [(index, path) for _, index, path in checked if path is not None]
    if drawn:
        picks["start"] = drawn[0][1]
        picks["middle"] = drawn[len(drawn) // 2][1]
        picks["end"] = final[-1][1] if final else drawn[-1][1]
        near = [p for i, p in drawn if i >= args.departure]
        if near:
            picks["departure"] = near[min(2, len(near) - 1)]
    for name, path in picks.items():
        shutil.copyfile(path, os.path.join(args.gallery, "drive-e2e-%s.png" % name))

    for failure in failures:
        print("check.py: FAILED: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
