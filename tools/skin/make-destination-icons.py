#!/usr/bin/env python3
"""Draws the destination confirmation page's icons into content/skin/pack, one for each kind of
destination ("favorite_home", "favorite_work", "destination_contact", "favorite_favorite",
"cat_poi_recent_2d", "photo_location", the place category fallback "cat_poi_other_2d"), and the marks of
the Save-as-favourite answer ("icon_ok", "icon_close"). An address's picture is the map's destination
flag, copied into the pack as it is ("flag_destination"), so both find the same picture. Standard library only; the drawing helpers are
make-status-icons.py's. Run it again after changing a shape and commit its output."""
import importlib.util
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))
_spec = importlib.util.spec_from_file_location("status_icons", os.path.join(HERE, "make-status-icons.py"))
_icons = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_icons)
icon, disc, ring, box, triangle = _icons.icon, _icons.disc, _icons.ring, _icons.box, _icons.triangle
WHITE, DARK = _icons.WHITE, _icons.DARK
SIZE = 32
BLUE = (40, 100, 200, 255)
GREEN = (40, 160, 60, 255)
RED = (200, 40, 40, 255)
GOLD = (235, 180, 30, 255)
BROWN = (130, 80, 40, 255)


def stroke(ax, ay, bx, by, w):
    """A line of width w from (ax, ay) to (bx, by)."""
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy
    def inside(x, y):
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / length2))
        px, py = ax + t * dx - x, ay + t * dy - y
        return px * px + py * py <= (w / 2) ** 2
    return inside


def star(cx, cy, outer, inner):
    corners = []
    for i in range(10):
        r = outer if i % 2 == 0 else inner
        a = math.pi / 2 + i * math.pi / 5
        corners.append((cx + r * math.cos(a), cy - r * math.sin(a)))
    tris = [triangle([(cx, cy), corners[i], corners[(i + 1) % 10]]) for i in range(10)]
    return lambda x, y: any(t(x, y) for t in tris)


def destination_icons():
    back = disc(16, 16, 15)
    icon("favorite_home", SIZE, SIZE, [(back, BLUE), (triangle([(5, 16), (16, 6), (27, 16)]), WHITE),
                                       (box(8, 15, 24, 25), WHITE), (box(14, 18, 18, 25), BLUE)])
    icon("favorite_work", SIZE, SIZE, [(back, BROWN), (box(6, 11, 26, 24), WHITE), (box(12, 7, 20, 11), WHITE),
                                       (box(14, 9, 18, 11), BROWN), (box(6, 16, 26, 17), BROWN)])
    icon("destination_contact", SIZE, SIZE, [(back, GREEN), (disc(16, 12, 5), WHITE),
                                             (lambda x, y: y >= 19 and (x - 16) ** 2 + (y - 27) ** 2 <= 81, WHITE)])
    icon("favorite_favorite", SIZE, SIZE, [(back, GOLD), (star(16, 16.5, 11, 4.5), WHITE)])
    icon("cat_poi_recent_2d", SIZE, SIZE, [(back, DARK), (disc(16, 16, 11), WHITE), (stroke(16, 16, 16, 8, 2.5), DARK),
                                           (stroke(16, 16, 22, 19, 2.5), DARK)])
    icon("photo_location", SIZE, SIZE, [(back, DARK), (box(5, 10, 27, 24), WHITE), (box(11, 7, 19, 10), WHITE),
                                        (disc(16, 17, 5), DARK), (disc(16, 17, 3), WHITE)])
    pin = lambda x, y: (x - 16) ** 2 + (y - 12) ** 2 <= 64 or triangle([(9, 15), (23, 15), (16, 29)])(x, y)
    icon("cat_poi_other_2d", SIZE, SIZE, [(pin, RED), (disc(16, 12, 3.5), WHITE)])


def answer_marks():
    icon("icon_ok", SIZE, SIZE, [(disc(16, 16, 15), GREEN), (stroke(8, 17, 14, 23, 4), WHITE),
                                 (stroke(14, 23, 25, 10, 4), WHITE)])
    icon("icon_close", SIZE, SIZE, [(disc(16, 16, 15), RED), (stroke(10, 10, 22, 22, 4), WHITE),
                                    (stroke(22, 10, 10, 22, 4), WHITE)])


def destination_flag():
    with open(os.path.join(HERE, "..", "..", "content", "skin", "flag_destination.png"), "rb") as source:
        picture = source.read()
    with open(os.path.join(_icons.SKIN, "flag_destination.png"), "wb") as target:
        target.write(picture)


if __name__ == "__main__":
    destination_flag()
    destination_icons()
    answer_marks()
