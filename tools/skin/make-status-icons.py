#!/usr/bin/env python3
"""Draws the driving screen's status icons into content/skin/pack: the GPS states ("gps_status_blinkoff",
"_nofix", "_2dfix", "_3dfix"), the vehicle of the route ("vehicle_<kind>_routing"), the truck and
hazardous-load warnings ("restricted_warning_truck", "hazmat_routing", "restricted_warning_hazmat"), the
hybrid view's toggle ("hybrid_safety", "hybrid_itinerary"), the next-turn arrows (a strip of 33 frames:
0 none, then 32 directions turned 11.25 degrees each clockwise from straight ahead) and the satellite
strength (a strip of 7 frames, 0 to 6 bars). Standard library only (the PNG writer is
scripts/make-skin.py's); run it again after changing a shape and commit its output."""
import importlib.util
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))
_spec = importlib.util.spec_from_file_location("make_skin", os.path.join(HERE, "..", "..", "scripts", "make-skin.py"))
_skin = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_skin)
write_png = _skin.write_png
# Widgets find their images by name in the pack the build makes of this folder.
SKIN = os.path.join(HERE, "..", "..", "content", "skin", "pack")
SAMPLES = 4
CLEAR = (0, 0, 0, 0)
DARK = (40, 40, 40, 255)
WHITE = (255, 255, 255, 255)


def supersampled(width, height, colour_at):
    """colour_at(x, y) in pixel units (floats) gives RGBA or None; averaged over SAMPLES² points."""
    def pixel(px, py):
        acc = [0, 0, 0, 0]
        for sy in range(SAMPLES):
            for sx in range(SAMPLES):
                c = colour_at(px + (sx + 0.5) / SAMPLES, py + (sy + 0.5) / SAMPLES) or CLEAR
                a = c[3]
                for i in range(3):
                    acc[i] += c[i] * a
                acc[3] += a
        n = SAMPLES * SAMPLES
        if acc[3] == 0:
            return CLEAR
        return tuple(int(acc[i] / acc[3]) for i in range(3)) + (int(acc[3] / n),)
    return pixel


def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r, w):
    return lambda x, y: (r - w) ** 2 <= (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def box(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def triangle(points):
    (ax, ay), (bx, by), (cx, cy) = points
    def inside(x, y):
        d1 = (x - bx) * (ay - by) - (ax - bx) * (y - by)
        d2 = (x - cx) * (by - cy) - (bx - cx) * (y - cy)
        d3 = (x - ax) * (cy - ay) - (cx - ax) * (y - ay)
        neg = d1 < 0 or d2 < 0 or d3 < 0
        pos = d1 > 0 or d2 > 0 or d3 > 0
        return not (neg and pos)
    return inside


def layered(layers):
    """layers: (shape, colour) painted in order; the last shape holding the point wins."""
    def colour_at(x, y):
        hit = None
        for shape, colour in layers:
            if shape(x, y):
                hit = colour
        return hit
    return colour_at


def icon(name, width, height, layers):
    write_png(os.path.join(SKIN, name + ".png"), width, height, supersampled(width, height, layered(layers)))


def gps_icons():
    looks = {"blinkoff": (150, 150, 150, 255), "nofix": (210, 40, 40, 255), "2dfix": (230, 160, 20, 255),
             "3dfix": (40, 170, 60, 255)}
    for state, colour in looks.items():
        layers = [(disc(11, 11, 10), WHITE), (ring(11, 11, 10, 2), colour), (disc(11, 11, 3), colour)]
        if state != "blinkoff":
            layers += [(ring(11, 11, 7, 1.5), colour)]
        icon("gps_status_" + state, 22, 22, layers)


def vehicle_icons():
    blue = (32, 96, 224, 255)
    wheels = lambda xs: [(disc(x, 17, 3), DARK) for x in xs]
    shapes = {
        "auto": [(box(3, 9, 21, 15), blue), (box(7, 5, 17, 10), blue)] + wheels([7, 17]),
        "van": [(box(3, 5, 21, 15), blue)] + wheels([7, 17]),
        "rv": [(box(2, 4, 22, 15), blue), (box(4, 6, 8, 9), WHITE)] + wheels([6, 18]),
        "truck": [(box(1, 4, 15, 15), blue), (box(16, 8, 23, 15), blue)] + wheels([5, 12, 19]),
        "motorcycle": [(box(7, 10, 17, 13), blue), (box(14, 6, 16, 10), blue)] + wheels([6, 18]),
        "bicycle": [(ring(6, 16, 4, 1.5), DARK), (ring(18, 16, 4, 1.5), DARK), (box(6, 10, 18, 12), blue)],
        "walking": [(disc(12, 4, 2.5), blue), (box(10, 7, 14, 15), blue), (box(9, 15, 11, 22), blue),
                    (box(13, 15, 15, 22), blue)],
    }
    for kind, layers in shapes.items():
        icon("vehicle_%s_routing" % kind, 24, 22, layers)


def warning_icons():
    red = (210, 40, 40, 255)
    orange = (240, 130, 20, 255)
    sign = triangle([(12, 1), (23, 21), (1, 21)])
    inner = triangle([(12, 6), (19, 19), (5, 19)])
    icon("restricted_warning_truck", 24, 22,
         [(sign, red), (inner, WHITE), (box(7, 12, 14, 16), DARK), (box(14, 14, 17, 16), DARK)])
    diamond = lambda x, y: abs(x - 12) + abs(y - 11) <= 10
    icon("hazmat_routing", 24, 22, [(diamond, orange), (lambda x, y: abs(x - 12) + abs(y - 11) <= 7, WHITE),
                                    (box(11, 6, 13, 13), DARK), (disc(12, 16, 1.3), DARK)])
    icon("restricted_warning_hazmat", 24, 22, [(sign, red), (inner, WHITE),
                                               (lambda x, y: abs(x - 12) + abs(y - 14) <= 4, orange)])


def hybrid_icons():
    blue = (32, 96, 224, 255)
    icon("hybrid_safety", 32, 24, [(box(1, 1, 30, 22), DARK), (box(3, 3, 28, 20), WHITE), (box(6, 6, 25, 9), blue),
                                   (box(6, 12, 18, 16), blue)])
    icon("hybrid_itinerary", 32, 24, [(box(1, 1, 30, 22), DARK), (box(3, 3, 28, 20), WHITE)] +
         [(box(6, 5 + 5 * i, 25, 7 + 5 * i), blue) for i in range(3)])


# The arrows are drawn on a 48-pixel frame; a smaller strip (the turn list's) is the same drawing scaled.
ARROW_FRAME = 48


def turn_arrows(size=ARROW_FRAME, frames=33, name="turn_arrows"):
    scale = ARROW_FRAME / size
    white = (255, 255, 255, 255)
    edge = (20, 60, 140, 255)
    def arrow(angle):
        a = math.radians(angle)
        c, s = math.cos(a), math.sin(a)
        def rotate(x, y):
            # Into the arrow's frame: up is its direction.
            dx, dy = x * scale - ARROW_FRAME / 2, y * scale - ARROW_FRAME / 2
            return dx * c + dy * s, -dx * s + dy * c
        head = triangle([(0, -20), (12, -4), (-12, -4)])
        stem = box(-5, -5, 5, 18)
        def shape(x, y, grow):
            u, v = rotate(x, y)
            if grow:
                return head(u * 0.85, v * 0.85 + 1) or (abs(u) <= 7 and -6 <= v <= 20)
            return head(u, v) or stem(u, v)
        return shape
    def pixel_at(x, y):
        frame = int(x // size)
        fx = x - frame * size
        if frame == 0:
            return None
        shape = arrow((frame - 1) * 11.25)
        if shape(fx, y, False):
            return white
        if shape(fx, y, True):
            return edge
        return None
    write_png(os.path.join(SKIN, name + ".png"), size * frames, size, supersampled(size * frames, size, pixel_at))


def satellite_strip(width=28, height=20, frames=7):
    on = (40, 170, 60, 255)
    off = (190, 190, 190, 255)
    def pixel_at(x, y):
        frame = int(x // width)
        fx = x - frame * width
        for bar in range(6):
            x0 = 2 + bar * 4
            top = height - 3 - (bar + 1) * 2.5
            if x0 <= fx <= x0 + 2.5 and top <= y <= height - 2:
                return on if bar < frame else off
        return None
    write_png(os.path.join(SKIN, "satellite_strength.png"), width * frames, height,
              supersampled(width * frames, height, pixel_at))


if __name__ == "__main__":
    gps_icons()
    vehicle_icons()
    warning_icons()
    hybrid_icons()
    turn_arrows()
    # The turn list's strip: a row's arrow is 24 base-layout units wide, the doubled layout's 48 pixels.
    turn_arrows(name="itinerary_turn_arrows")
    satellite_strip()
