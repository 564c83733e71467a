#!/usr/bin/env python3
"""Draws the on-screen keyboard's key icons into content/skin/pack (packed by the build: widgets find
their images by name in the pack): backspace ("key_backspace_icon"), space bar
("keyboard_space_icon"), next page ("keyboard_next"), shift ("keyboard_shift"), popup ("language")
and the minimise and maximise keys ("keyboard_minimize", "keyboard_maximize"), dark shapes on a
transparent ground, 24 pixels high. Standard library only (the PNG writer is
scripts/make-skin.py's); run it again after changing a shape and commit its output."""
import importlib.util
import os

HERE = os.path.dirname(os.path.abspath(__file__))
_spec = importlib.util.spec_from_file_location("make_skin", os.path.join(HERE, "..", "..", "scripts", "make-skin.py"))
_skin = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_skin)
write_png = _skin.write_png
# The point-in-polygon test of the chevrons.
_chev_spec = importlib.util.spec_from_file_location("make_chevrons", os.path.join(HERE, "make-chevrons.py"))
_chevrons = importlib.util.module_from_spec(_chev_spec)
_chev_spec.loader.exec_module(_chevrons)
inside = _chevrons.inside
SKIN = os.path.join(HERE, "..", "..", "content", "skin", "pack")
SAMPLES = 4
INK = (40, 40, 40)


def near_segment(x, y, a, b, half_width):
    (ax, ay), (bx, by) = a, b
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy
    t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / length2))
    px, py = ax + t * dx - x, ay + t * dy - y
    return px * px + py * py <= half_width * half_width


def icon(name, width, height, covered):
    """covered(u, v) on the icon's own pixel grid (0..width, 0..height): True where the ink is."""
    def pixel(x, y):
        hits = 0
        for sy in range(SAMPLES):
            for sx in range(SAMPLES):
                if covered(x + (sx + 0.5) / SAMPLES, y + (sy + 0.5) / SAMPLES):
                    hits += 1
        alpha = round(255 * hits / (SAMPLES * SAMPLES))
        return bytes((*INK, alpha))
    write_png(os.path.join(SKIN, name + ".png"), width, height, pixel)


def outline(poly, half_width):
    def covered(u, v):
        n = len(poly)
        return any(near_segment(u, v, poly[i], poly[(i + 1) % n], half_width) for i in range(n))
    return covered


def union(*shapes):
    return lambda u, v: any(s(u, v) for s in shapes)


def filled(poly):
    return lambda u, v: inside(poly, u, v)


def segments(points, half_width):
    return lambda u, v: any(near_segment(u, v, points[i], points[i + 1], half_width) for i in range(len(points) - 1))


# Backspace: an arrow-shaped key outline with a cross.
icon("key_backspace_icon", 32, 24, union(
    outline([(3, 12), (11, 4), (29, 4), (29, 20), (11, 20)], 1.2),
    segments([(15, 8), (23, 16)], 1.3), segments([(23, 8), (15, 16)], 1.3)))
# Space: a wide bracket open at the top.
icon("keyboard_space_icon", 48, 12, segments([(3, 2), (3, 9), (45, 9), (45, 2)], 1.4))
# Next page: a right-pointing arrow.
icon("keyboard_next", 24, 24, union(segments([(4, 12), (18, 12)], 1.6), filled([(13, 5), (21, 12), (13, 19)])))
# Shift: an upward arrow with a stem.
icon("keyboard_shift", 24, 24, outline([(12, 3), (21, 12), (16, 12), (16, 21), (8, 21), (8, 12), (3, 12)], 1.2))
# Popup: a globe of a circle, its equator and its meridian.
def globe(u, v):
    d = ((u - 12) ** 2 + (v - 12) ** 2) ** 0.5
    return abs(d - 9) <= 1.1 or (abs(v - 12) <= 0.9 and d <= 9) or (abs(((u - 12) / 0.45) ** 2 + (v - 12) ** 2 - 81) <= 12 and d <= 9.5)
icon("language", 24, 24, globe)
# Minimise: a bar at the bottom with a downward chevron; maximise: the chevron up.
icon("keyboard_minimize", 24, 24, union(segments([(5, 8), (12, 14), (19, 8)], 1.5), segments([(5, 20), (19, 20)], 1.5)))
icon("keyboard_maximize", 24, 24, union(segments([(5, 14), (12, 8), (19, 14)], 1.5), segments([(5, 20), (19, 20)], 1.5)))
