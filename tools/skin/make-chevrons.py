#!/usr/bin/env python3
"""Draws the vehicle chevrons of the map into content/skin, once for each of the 36 sectors of 10
degrees: "chevron_NN_2d" (seen from above) and "chevron_NN_3d" (the same laid down on a pitched
map), NN = 01 pointing up the screen and each further number turned 10 degrees more to the left;
"chevron_00_*" is the vehicle standing (no direction); the rings drawn under them; and the same set
with the prefix "mapviewer_" for the map viewer's look, whose rings are strips of 16 frames of a
pulse. Standard library only (the PNG writer is scripts/make-skin.py's); run it again after changing a shape and commit its output."""
import importlib.util
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))
# The skin's PNG writer.
_spec = importlib.util.spec_from_file_location("make_skin", os.path.join(HERE, "..", "..", "scripts", "make-skin.py"))
_skin = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_skin)
write_png = _skin.write_png
SKIN = os.path.join(HERE, "..", "..", "content", "skin")
SAMPLES = 4  # per pixel and axis

# The chevron pointing up, in a box of -1..1: tip, right wing, notch, left wing.
OUTER = [(0.0, -1.0), (0.78, 0.85), (0.0, 0.42), (-0.78, 0.85)]
INNER = [(x * 0.72, y * 0.72 + 0.04) for x, y in OUTER]

LOOKS = {
    "": {"fill": (32, 96, 224), "edge": (255, 255, 255), "ring": (32, 96, 224)},
    "mapviewer_": {"fill": (20, 150, 70), "edge": (255, 255, 255), "ring": (20, 150, 70)},
}


def inside(poly, x, y):
    hit = False
    n = len(poly)
    for i in range(n):
        (x1, y1), (x2, y2) = poly[i], poly[(i + 1) % n]
        if (y1 > y) != (y2 > y) and x < x1 + (y - y1) * (x2 - x1) / (y2 - y1):
            hit = not hit
    return hit


def supersampled(width, height, colour_at):
    """A pixel function averaging SAMPLES x SAMPLES points; colour_at(u, v) answers (r, g, b, a) or
    None, with u, v in -1..1 across the picture."""
    def pixel(x, y):
        r = g = b = a = 0
        for sy in range(SAMPLES):
            for sx in range(SAMPLES):
                u = (x + (sx + 0.5) / SAMPLES) / width * 2 - 1
                v = (y + (sy + 0.5) / SAMPLES) / height * 2 - 1
                c = colour_at(u, v)
                if c:
                    r, g, b, a = r + c[0] * c[3], g + c[1] * c[3], b + c[2] * c[3], a + c[3]
        if a == 0:
            return (0, 0, 0, 0)
        return (round(r / a), round(g / a), round(b / a), round(a / SAMPLES ** 2))
    return pixel


def chevron(path, look, turn_degrees, width, height, squash):
    """The chevron turned turn_degrees to the left; squash < 1 lays it down for a pitched map."""
    t = math.radians(turn_degrees)
    cos_t, sin_t = math.cos(t), math.sin(t)

    def colour_at(u, v):
        v = v / squash
        # Back into the upright chevron: turn the point to the right by the same angle.
        x, y = u * cos_t - v * sin_t, u * sin_t + v * cos_t
        x, y = x / 0.92, y / 0.92
        if inside(INNER, x, y):
            return (*look["fill"], 255)
        if inside(OUTER, x, y):
            return (*look["edge"], 255)
        return None
    write_png(path, width, height, supersampled(width, height, colour_at))


def standing(path, look, width, height, squash):
    def colour_at(u, v):
        d = math.hypot(u, v / squash)
        if d <= 0.55:
            return (*look["fill"], 255)
        if d <= 0.8:
            return (*look["edge"], 255)
        return None
    write_png(path, width, height, supersampled(width, height, colour_at))


def ring(path, look, size, height, frames):
    """A soft ring; with several frames a strip in which it swells and fades once round."""
    def pixel(x, y):
        frame, fx = divmod(x, size)
        phase = frame / frames
        radius = 0.55 + 0.4 * phase if frames > 1 else 0.85
        strength = 1.0 - 0.8 * phase if frames > 1 else 1.0

        def colour_at(u, v):
            d = math.hypot(u, v)
            if abs(d - radius) < 0.12:
                return (*look["ring"], int(150 * strength))
            if d < radius:
                return (*look["ring"], int(50 * strength))
            return None
        return supersampled(size, height, colour_at)(fx, y)
    write_png(path, size * frames, height, pixel)


def main():
    os.makedirs(SKIN, exist_ok=True)
    for prefix, look in LOOKS.items():
        frames = 16 if prefix else 1
        for n in range(1, 37):
            turn = 10 * (n - 1)
            chevron(os.path.join(SKIN, "%schevron_%02d_2d.png" % (prefix, n)), look, turn, 24, 24, 1.0)
            chevron(os.path.join(SKIN, "%schevron_%02d_3d.png" % (prefix, n)), look, turn, 28, 20, 0.62)
        standing(os.path.join(SKIN, "%schevron_00_2d.png" % prefix), look, 18, 18, 1.0)
        standing(os.path.join(SKIN, "%schevron_00_3d.png" % prefix), look, 20, 14, 0.62)
        ring(os.path.join(SKIN, "%schevron_ring_2d.png" % prefix), look, 36, 36, frames)
        ring(os.path.join(SKIN, "%schevron_ring.png" % prefix), look, 40, 24, frames)


if __name__ == "__main__":
    main()
