#!/usr/bin/env python3
"""Compares two PNG pictures of one size loosely, as the program's run stage needs it: the share of
pixels whose colours differ by more than a tolerance (the largest of the three channel differences),
and the share of dark pixels (text and frames) of each. Exit status 0 when the first share is at most
the limit and the second picture holds ink, 1 when not, 2 for a file that is no 8-bit RGB or RGBA PNG.

usage: pngdiff.py <a.png> <b.png> [--tolerance N (48)] [--limit FRACTION (0.02)]

Only the standard library: the PNG format (its chunks, zlib stream and the five row filters) as the
the W3C's Portable Network Graphics standard lays it out.
"""
import struct
import sys
import zlib

DARK = 96  # a channel sum below 3 * DARK is ink


def read_png(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path}: no PNG")
    at, idat, width, height, channels = 8, b"", 0, 0, 0
    while at + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if len(body) != length:
            raise ValueError(f"{path}: cut chunk")
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or colour not in (2, 6) or interlace != 0:
                raise ValueError(f"{path}: only 8-bit RGB or RGBA without interlacing")
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
        at += 12 + length
    if channels == 0:
        raise ValueError(f"{path}: no header")
    raw = zlib.decompress(idat)
    stride = width * channels
    if len(raw) != height * (stride + 1):
        raise ValueError(f"{path}: {len(raw)} bytes for {width} x {height}")
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        row = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = row[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                row[i] = (row[i] + left) & 0xFF
            elif kind == 2:
                row[i] = (row[i] + up) & 0xFF
            elif kind == 3:
                row[i] = (row[i] + ((left + up) >> 1)) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                predictor = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                row[i] = (row[i] + predictor) & 0xFF
            elif kind != 0:
                raise ValueError(f"{path}: filter {kind}")
        rows.append(bytes(row))
        previous = row
    return width, height, channels, rows


def main(argv):
    args = argv[1:]
    tolerance, limit = 48, 0.02
    if "--tolerance" in args:
        i = args.index("--tolerance")
        tolerance = int(args[i + 1])
        del args[i:i + 2]
    if "--limit" in args:
        i = args.index("--limit")
        limit = float(args[i + 1])
        del args[i:i + 2]
    if len(args) != 2:
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    try:
        a = read_png(args[0])
        b = read_png(args[1])
    except (OSError, ValueError, zlib.error) as error:
        print(f"pngdiff: {error}", file=sys.stderr)
        return 2
    if a[:2] != b[:2]:
        print(f"pngdiff: {a[0]} x {a[1]} against {b[0]} x {b[1]}")
        return 1
    width, height = a[0], a[1]
    differing = ink_a = ink_b = 0
    for y in range(height):
        ra, rb = a[3][y], b[3][y]
        for x in range(width):
            pa = ra[x * a[2]:x * a[2] + 3]
            pb = rb[x * b[2]:x * b[2] + 3]
            if max(abs(pa[0] - pb[0]), abs(pa[1] - pb[1]), abs(pa[2] - pb[2])) > tolerance:
                differing += 1
            ink_a += sum(pa) < 3 * DARK
            ink_b += sum(pb) < 3 * DARK
    total = width * height
    share = differing / total
    print(f"pngdiff: {share:.4f} of the pixels differ (limit {limit}); ink {ink_a / total:.4f} and {ink_b / total:.4f}")
    return 0 if share <= limit and ink_b > 0 else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
