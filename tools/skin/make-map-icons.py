#!/usr/bin/env python3
"""Draws the map's place icons into content/skin/pack. Every icon is a strip of its sizes side by side,
largest first, as the POI icon set reads them (the "POI" settings' sizes): "poi_<key>_2d" (26, 17 and
8 pixels square) and "poi_<key>_3d" (pins of 40 x 52, 31 x 40, 26 x 30 and 18 x 23) for every type key
of content/poi/categories.txt and for "group" and "other", and the category lists' "cat_poi_<key>_2d"
(32 pixels square, the map's icon) for every type key; the count badges "poi_cluster_2d_1".."10" and
"poi_cluster_2d_plus" (and "_3d_"), drawn over an icon's corner; the pins' shadow "poi_shadow_3d"
(47 x 27, 35 x 20, 26 x 15, 21 x 12); the towns' icons "city0".."city7" (a ring growing with the size
class, a square for a capital-sized 7) and "city0_small".."city7_small", and "catscale" and "fuelstop"
for truck weigh stations and fuel stops; the road signs of a truck's restrictions, "hazmat_<kind>_<region>"
(kinds "desig", "restr" and the empty kind) and "truck_restr_<kind>_<region>" (kinds "notruck", "weight",
"height", "length", "width", "weight_per_axle", "multi"), each "_2d" and "_3d" in the place icons' sizes, for
the regions "eu" and "na"; the map's interaction marks: the pick-on-map cursor "pickonmap_cursor" (a ring
with a dot, 25 pixels square), the rotate button "rotate_map" (a turning arrow on a disc, 32 pixels square)
and the marker of a location being sent "send_loc_icon" (a pin of 26 x 34); the traffic corridor's incident icons
"traffic_map_<kind>_2d" and "_3d" (kinds "construction", "weather", "trafficjam", "accident", "incident") in the
place icons' sizes, a warning triangle in the kind's colour. Standard library only (the drawing helpers are
make-status-icons.py's); run it again after changing a shape or the category table, and commit its
output."""
import importlib.util
import os

HERE = os.path.dirname(os.path.abspath(__file__))
_spec = importlib.util.spec_from_file_location("status_icons", os.path.join(HERE, "make-status-icons.py"))
_icons = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_icons)
disc, ring, box, triangle, layered = _icons.disc, _icons.ring, _icons.box, _icons.triangle, _icons.layered
supersampled, write_png, SKIN = _icons.supersampled, _icons.write_png, _icons.SKIN
WHITE, DARK = _icons.WHITE, _icons.DARK

SIZES_2D = [26, 17, 8]
LIST_SIZE = 32
SIZES_3D = [(40, 52), (31, 40), (26, 30), (18, 23)]
SHADOWS = [(47, 27), (35, 20), (26, 15), (21, 12)]
CATEGORIES = os.path.join(HERE, "..", "..", "content", "poi", "categories.txt")

# The colour of a top category's family, by the top category's type key.
FAMILIES = {
    "food": (230, 120, 30, 255), "lodging": (120, 70, 170, 255), "car": (40, 100, 200, 255),
    "shopping": (200, 60, 130, 255), "health": (200, 40, 40, 255), "sights": (40, 150, 80, 255),
    "services": (90, 90, 110, 255), "truck_warning": (200, 150, 20, 255),
}
DEFAULT = (100, 110, 120, 255)
RED = (210, 40, 40, 255)


def type_keys():
    """(key, family key) of every category, in file order."""
    parents, out = {}, []
    for line in open(CATEGORIES, encoding="utf-8"):
        if line.startswith("#") or not line.strip():
            continue
        cols = [c.strip() for c in line.split("|")]
        if len(cols) < 7:
            continue
        cid, parent, key = cols[1], cols[2], cols[4]
        family = key if parent == "2" else parents.get(parent, key)
        parents[cid] = family
        out.append((key, family))
    return out


def strip(name, parts):
    """parts: (width, height, layers) side by side, all at the top."""
    width = sum(p[0] for p in parts)
    height = max(p[1] for p in parts)
    pixels, left = [], 0
    placed = []
    for w, h, layers in parts:
        placed.append((left, w, h, layered(layers)))
        left += w

    def colour_at(x, y):
        for x0, w, h, paint in placed:
            if x0 <= x < x0 + w:
                return paint(x - x0, y) if y < h else None
        return None

    write_png(os.path.join(SKIN, name + ".png"), width, height, supersampled(width, height, colour_at))


def flat_icon(size, colour):
    r = size / 2
    return [(disc(r, r, r - 0.5), WHITE), (disc(r, r, r - max(1.0, size / 10)), colour),
            (disc(r, r, max(1.0, size / 7)), WHITE)]


def pin(w, h, colour):
    r = w / 2 - 0.5
    head = r
    return [(triangle([(w / 2 - r * 0.6, head + r * 0.5), (w / 2 + r * 0.6, head + r * 0.5), (w / 2, h - 0.5)]),
             colour), (disc(w / 2, head, r), WHITE), (disc(w / 2, head, r - max(1.0, w / 12)), colour),
            (disc(w / 2, head, max(1.5, w / 6)), WHITE)]


# Seven-segment digits in a box of 0..1 x 0..2 (segments a b c d e f g).
SEGMENTS = {"0": "abcdef", "1": "bc", "2": "abged", "3": "abgcd", "4": "fgbc", "5": "afgcd", "6": "afgedc",
            "7": "abc", "8": "abcdefg", "9": "abcdfg", "+": "gp"}


def digit_shapes(ch, x0, y0, cw, ch_h, t):
    boxes = {"a": (0, 0, 1, 0), "g": (0, 1, 1, 1), "d": (0, 2, 1, 2), "f": (0, 0, 0, 1), "b": (1, 0, 1, 1),
             "e": (0, 1, 0, 2), "c": (1, 1, 1, 2), "p": (0.5, 0.5, 0.5, 1.5)}
    out = []
    for s in SEGMENTS[ch]:
        ax, ay, bx, by = boxes[s]
        out.append(box(x0 + ax * cw - t / 2, y0 + ay * ch_h / 2 - t / 2, x0 + bx * cw + t / 2, y0 + by * ch_h / 2 + t / 2))
    return out


def badge(text, size):
    """A red disc with the count, in the icon's top right corner."""
    r = size * 0.28
    cx, cy = size - r - 0.5, r + 0.5
    layers = [(disc(cx, cy, r), WHITE), (disc(cx, cy, r - max(0.8, size / 26)), RED)]
    n = len(text)
    cw, chh, t = r * 0.42, r * 1.0, max(0.8, r * 0.18)
    total = n * cw + (n - 1) * cw * 0.6
    x = cx - total / 2
    for c in text:
        layers += [(s, WHITE) for s in digit_shapes(c, x, cy - chh / 2, cw, chh, t)]
        x += cw * 1.6
    return layers


ORANGE = (240, 140, 20, 255)
SIGN_RED = (200, 30, 30, 255)
SIGN_GREEN = (30, 140, 60, 255)
SIGN_YELLOW = (250, 210, 40, 255)
REGIONS = ["eu", "na"]
HAZMAT_KINDS = ["desig", "restr", ""]
TRUCK_KINDS = ["notruck", "weight", "height", "length", "width", "weight_per_axle", "multi"]


def hazmat_sign(kind, region, w, h):
    """A hazardous-goods plate: an orange square in Europe, a diamond in North America; green rim for a
    designated road, a red bar across for a restricted one."""
    s = min(w, h)
    r = s / 2
    rim = SIGN_GREEN if kind == "desig" else SIGN_RED if kind == "restr" else DARK
    if region == "na":
        outer = lambda x, y: abs(x - r) + abs(y - r) <= r - 0.5
        inner = lambda x, y: abs(x - r) + abs(y - r) <= r - 2.5
    else:
        outer, inner = box(0.5, 0.5, s - 0.5, s - 0.5), box(2, 2, s - 2, s - 2)
    layers = [(outer, rim), (inner, ORANGE), (box(r - s / 4, r - 0.8, r + s / 4, r + 0.8), DARK)]
    if kind == "restr":
        layers.append((box(1, r - s / 10, s - 1, r + s / 10), SIGN_RED))
    return layers


def truck_sign(kind, region, w, h):
    """A round prohibitory sign in Europe, a yellow square in North America, with the limit's glyph."""
    s = min(w, h)
    r = s / 2
    t = max(1.0, s / 12)
    if region == "na":
        layers = [(box(0.5, 0.5, s - 0.5, s - 0.5), DARK), (box(1.5, 1.5, s - 1.5, s - 1.5), SIGN_YELLOW)]
    else:
        layers = [(disc(r, r, r - 0.5), SIGN_RED), (disc(r, r, r - max(1.5, s / 7)), WHITE)]
    if kind == "notruck":
        layers.append((box(r - s / 3, r - t, r + s / 3, r + t), SIGN_RED))
    elif kind in ("height", "multi"):
        layers += [(triangle([(r - s / 6, s * 0.3), (r + s / 6, s * 0.3), (r, s * 0.18)]), DARK),
                   (triangle([(r - s / 6, s * 0.7), (r + s / 6, s * 0.7), (r, s * 0.82)]), DARK)]
    if kind in ("length", "width", "multi"):
        span = s * (0.32 if kind == "width" else 0.4)
        layers += [(triangle([(r - span, r), (r - span + s / 8, r - s / 7), (r - span + s / 8, r + s / 7)]), DARK),
                   (triangle([(r + span, r), (r + span - s / 8, r - s / 7), (r + span - s / 8, r + s / 7)]), DARK)]
    if kind in ("weight", "weight_per_axle"):
        layers.append((box(r - s / 5, r - s / 6, r + s / 5, r + s / 6), DARK))
    if kind == "weight_per_axle":
        layers.append((disc(r, r + s / 4, max(1.0, s / 12)), DARK))
    return layers


def sign_icons():
    for region in REGIONS:
        for kind in HAZMAT_KINDS:
            name = "hazmat_%s_%s" % (kind, region)
            strip(name + "_2d", [(s, s, hazmat_sign(kind, region, s, s)) for s in SIZES_2D])
            strip(name + "_3d", [(w, w, hazmat_sign(kind, region, w, w)) for w, h in SIZES_3D])
        for kind in TRUCK_KINDS:
            name = "truck_restr_%s_%s" % (kind, region)
            strip(name + "_2d", [(s, s, truck_sign(kind, region, s, s)) for s in SIZES_2D])
            strip(name + "_3d", [(w, w, truck_sign(kind, region, w, w)) for w, h in SIZES_3D])


def arc(cx, cy, r, w, start, end):
    """The ring's part from start to end degrees (counter-clockwise from east, y down)."""
    import math
    def inside(x, y):
        if not ((r - w) ** 2 <= (x - cx) ** 2 + (y - cy) ** 2 <= r * r):
            return False
        a = math.degrees(math.atan2(cy - y, x - cx)) % 360
        return start <= a <= end
    return inside


def interaction_icons():
    blue = (32, 96, 224, 255)
    strip("pickonmap_cursor", [(25, 25, [(ring(12.5, 12.5, 12, 3.5), WHITE), (ring(12.5, 12.5, 11, 1.5), DARK),
                                         (disc(12.5, 12.5, 3), WHITE), (disc(12.5, 12.5, 2), RED)])])
    strip("rotate_map", [(32, 32, [(disc(16, 16, 15.5), WHITE), (disc(16, 16, 14.5), blue),
                                   (arc(16, 16, 10, 3, 40, 320), WHITE),
                                   (triangle([(20.5, 2.5), (27.5, 9.5), (18.5, 12)]), WHITE)])])
    strip("send_loc_icon", [(26, 34, pin(26, 34, (40, 150, 80, 255)))])


TRAFFIC_KINDS = {"construction": (230, 130, 20, 255), "weather": (40, 120, 210, 255),
                 "trafficjam": (210, 40, 40, 255), "accident": (150, 20, 20, 255), "incident": (200, 160, 20, 255)}


def warning(w, h, colour):
    """A warning triangle filling a w x h box, white-edged, with a white bar and dot."""
    m = max(1.0, w / 14)
    return [(triangle([(w / 2, 0.3), (w - 0.3, h - 0.3), (0.3, h - 0.3)]), WHITE),
            (triangle([(w / 2, 0.3 + 2.2 * m), (w - 0.3 - 1.8 * m, h - 0.3 - m), (0.3 + 1.8 * m, h - 0.3 - m)]), colour),
            (box(w / 2 - m, h * 0.35, w / 2 + m, h * 0.68), WHITE), (disc(w / 2, h * 0.8, m), WHITE)]


def traffic_icons():
    for kind, colour in TRAFFIC_KINDS.items():
        strip("traffic_map_" + kind + "_2d", [(s, s, warning(s, s, colour)) for s in SIZES_2D])
        strip("traffic_map_" + kind + "_3d", [(w, h, warning(w, w, colour)) for w, h in SIZES_3D])


def main():
    interaction_icons()
    traffic_icons()
    sign_icons()
    keys = type_keys() + [("group", "group"), ("other", "other")]
    for key, family in keys:
        colour = FAMILIES.get(family, DEFAULT)
        if key == "group":
            colour = DARK
        strip("poi_" + key + "_2d", [(s, s, flat_icon(s, colour)) for s in SIZES_2D])
        strip("poi_" + key + "_3d", [(w, h, pin(w, h, colour)) for w, h in SIZES_3D])
        # The category lists' icon, the map's icon at the lists' size ("other" keeps its pin).
        if key not in ("group", "other"):
            strip("cat_poi_" + key + "_2d", [(LIST_SIZE, LIST_SIZE, flat_icon(LIST_SIZE, colour))])
    for n in [str(i) for i in range(1, 11)] + ["plus"]:
        text = "+" if n == "plus" else n
        strip("poi_cluster_2d_" + n, [(s, s, badge(text, s)) for s in SIZES_2D])
        strip("poi_cluster_3d_" + n, [(w, h, badge(text, w)) for w, h in SIZES_3D])
    town = (60, 60, 70, 255)
    for c in range(8):
        for suffix, scale in (("", 1.0), ("_small", 0.6)):
            size = max(5, int(round((7 + c * 1.4) * scale)) | 1)
            r = size / 2
            if c == 7:
                layers = [(box(0, 0, size, size), WHITE), (box(1.2, 1.2, size - 1.2, size - 1.2), town),
                          (box(r - size / 6, r - size / 6, r + size / 6, r + size / 6), WHITE)]
            else:
                layers = [(disc(r, r, r - 0.2), WHITE), (disc(r, r, r - 1.2), town), (disc(r, r, max(0.8, r / 2.5)), WHITE)]
            strip("city%d%s" % (c, suffix), [(size, size, layers)])
    strip("catscale", [(14, 14, [(box(0, 0, 14, 14), WHITE), (box(1, 1, 13, 13), (200, 150, 20, 255)),
                                   (box(3, 9, 11, 11), WHITE), (box(6, 3, 8, 9), WHITE)])])
    strip("fuelstop", [(14, 14, [(box(0, 0, 14, 14), WHITE), (box(1, 1, 13, 13), (40, 100, 200, 255)),
                                   (box(4, 3, 9, 11), WHITE), (box(9, 5, 11, 7), WHITE)])])
    shadow = (0, 0, 0, 90)
    strip("poi_shadow_3d", [(w, h, [(lambda x, y, w=w, h=h: ((x - w / 2) / (w / 2)) ** 2 + ((y - h * 0.75) / (h / 4)) ** 2 <= 1,
                                     shadow)]) for w, h in SHADOWS])


if __name__ == "__main__":
    main()
