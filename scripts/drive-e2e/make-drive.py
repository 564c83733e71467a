#!/usr/bin/env python3
"""Makes the recorded drive (monaco-drive.nmea) from a track of tools/gpssim, as a receiver in the car
would have sent it: first the car standing at the track's start for --stand seconds, then each of the
track's fixes, every second an RMC, a GGA (fix quality 1, 8 satellites) and a GSA; the date of the
RMC sentences is --date (ddmmyy). gpssim writes RMC lines alone, which a player of tracks reads but a
receiver's reader (gpsd and the navigator behind it) takes for no fix.

make-drive.py <gpssim track> <out.nmea> [--stand s] [--date ddmmyy]"""
import argparse
import sys


def sentence(body):
    check = 0
    for c in body:
        check ^= ord(c)
    return "$%s*%02X" % (body, check)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("track")
    parser.add_argument("out")
    parser.add_argument("--stand", type=int, default=60)
    parser.add_argument("--date", default="291226")
    args = parser.parse_args()
    rmcs = [line.strip().split("*")[0][1:].split(",") for line in open(args.track) if line.startswith("$GPRMC")]
    if not rmcs:
        sys.exit("make-drive.py: no RMC lines in %s" % args.track)
    first = list(rmcs[0])
    first[7] = "0.0"
    fixes = [list(first) for _ in range(args.stand)] + rmcs
    start = 10 * 3600 - args.stand
    lines = []
    for second, fields in enumerate(fixes):
        t = start + second
        stamp = "%02d%02d%02d.000" % (t // 3600, (t // 60) % 60, t % 60)
        rmc = [fields[0], stamp] + fields[2:9] + [args.date] + fields[10:]
        lines.append(sentence(",".join(rmc)))
        lines.append(sentence(",".join(["GPGGA", stamp] + fields[3:7] + ["1", "08", "1.0", "50.0", "M", "47.0", "M", "", ""])))
        lines.append(sentence("GPGSA,A,3,01,02,03,04,05,06,07,08,,,,,1.7,1.0,1.4"))
    with open(args.out, "w", newline="") as out:
        out.write("".join(line + "\r\n" for line in lines))
    print("%s: %d s standing, %d s driving" % (args.out, args.stand, len(rmcs)))


if __name__ == "__main__":
    main()
