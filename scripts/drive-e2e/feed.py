#!/usr/bin/env python3
"""Feeds a recorded NMEA drive to gpsd through gpsfake, one sentence at a prompt (gpsfake -i), so that
the drive waits where a car waits: the standing fixes at its start come once a second until the
navigator drives with its destination given (the file named by --go exists), the rest of them then pass
at once, and the drive's fixes follow at --period seconds each, each one no sooner than the navigator
has written two frames (into --frames) since the one before: a busy machine slows the drive instead of
leaving fixes without a frame. Every RMC sent is written to --sent as "<wall time> <index> <lat> <lon>",
the index counting the drive's fixes from 0 (-1 while standing).

feed.py --log <nmea> --port <port> --go <file> --frames <folder> --sent <file> [--period s] [--wait s]"""
import argparse
import glob
import os
import subprocess
import sys
import time


def degrees(value, hemisphere):
    point = value.index(".")
    whole = float(value[: point - 2])
    minutes = float(value[point - 2 :])
    result = whole + minutes / 60.0
    return -result if hemisphere in "SW" else result


# Frames the navigator is to write after a fix before the next one goes, and the longest wait for them.
FRAMES_PER_FIX = 2
FRAME_WAIT = 60.0


def frames_since(folder, since):
    count = 0
    for path in glob.glob(os.path.join(folder, "frame_*.png")):
        try:
            if os.path.getmtime(path) >= since:
                count += 1
        except OSError:
            pass  # a frame being written
    return count


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--log", required=True)
    parser.add_argument("--port", required=True)
    parser.add_argument("--go", required=True)
    parser.add_argument("--frames", required=True)
    parser.add_argument("--sent", required=True)
    parser.add_argument("--period", type=float, default=0.5)
    parser.add_argument("--wait", type=float, default=300.0, help="longest wait for the destination")
    args = parser.parse_args()

    sentences = [line.strip() for line in open(args.log) if line.startswith("$")]
    fake = subprocess.Popen(["gpsfake", "-1", "-i", "-q", "-P", args.port, args.log],
                            stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, text=True)
    sent = open(args.sent, "w")
    standing = True
    index = -1
    start = time.time()
    previous = None
    last_fix = None
    try:
        for sentence in sentences:
            fields = sentence.split(",")
            is_fix = fields[0].endswith("RMC") and len(fields) > 6
            if is_fix:
                position = (fields[3], fields[5])
                if standing and previous is not None and position != previous:
                    standing = False
                if not standing:
                    index += 1
                previous = position
                if standing:
                    # A car standing at the start: a fix a second until the destination is given.
                    waiting = not os.path.exists(args.go) and time.time() - start < args.wait
                    if waiting:
                        time.sleep(1.0)
                elif last_fix is not None:
                    end = last_fix + FRAME_WAIT
                    while time.time() < end and frames_since(args.frames, last_fix) < FRAMES_PER_FIX:
                        time.sleep(0.05)
                    time.sleep(max(0.0, last_fix + args.period - time.time()))
            fake.stdin.write("\n")
            fake.stdin.flush()
            if is_fix:
                lat = degrees(fields[3], fields[4])
                lon = degrees(fields[5], fields[6])
                now = time.time()
                if not standing:
                    last_fix = now
                sent.write("%.3f %d %.6f %.6f\n" % (now, index if not standing else -1, lat, lon))
                sent.flush()
        # The last fix stays with gpsd a while, as a parked car's receiver goes on.
        time.sleep(3.0)
    finally:
        # gpsfake waiting at its prompt ends with its input, not with a SIGTERM.
        try:
            fake.stdin.close()
        except BrokenPipeError:
            pass
        try:
            fake.wait(timeout=10)
        except subprocess.TimeoutExpired:
            fake.kill()
            fake.wait()
    return 0


if __name__ == "__main__":
    sys.exit(main())
