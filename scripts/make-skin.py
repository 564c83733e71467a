#!/usr/bin/env python3
"""Draws the project's skin pictures into content/skin: the wait cursor's nine-frame strip, the POI search's
eight-frame busy ring, the POI categories' list icons and the templates of the icons made from user
pictures, the
splash in three layouts, the truck profile's splash, the card-out picture, a few buttons with their pressed and disabled looks, the drop-down's and the spin box's arrow buttons, and the junction picture's scene (sky, road edge,
trees, guard rail, dividers). content/skin/pack
holds the pictures the build packs; the others are installed loose. Standard library only."""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SKIN = os.path.join(HERE, "..", "content", "skin")
# The second skin add-ons install ("GlobalAddonDir\skins\Night\skin"): a few pictures of the default
# skin in night colours, the rest taken from the default skin's folder as the image cache falls back.
NIGHT = os.path.join(HERE, "..", "content", "addon", "skins", "Night", "skin")


def write_png(path, width, height, pixel):
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(pixel(x, y))
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def wait_cursor(path, size=24, frames=9):
    def pixel(x, y):
        frame, fx = divmod(x, size)
        cx = cy = (size - 1) / 2
        # Nine dots on a ring; the lit one moves a place every frame, its two followers fade.
        for dot in range(frames):
            a = 2 * math.pi * dot / frames
            dx, dy = cx + (size * 0.36) * math.cos(a), cy + (size * 0.36) * math.sin(a)
            if (fx - dx) ** 2 + (y - dy) ** 2 <= (size * 0.09) ** 2:
                age = (frame - dot) % frames
                level = 255 if age == 0 else 170 if age == 1 else 100 if age == 2 else 50
                return (40, 140, 255, level)
        return (0, 0, 0, 0)
    write_png(path, size * frames, size, pixel)


def wait_circle(path, size=24, frames=8):
    # The POI search's busy sign: a ring of eight segments, the lit one a place further each frame.
    def pixel(x, y):
        frame, fx = divmod(x, size)
        cx = cy = (size - 1) / 2
        r = math.hypot(fx - cx, y - cy)
        if r < size * 0.25 or r > size * 0.45:
            return (0, 0, 0, 0)
        segment = int(((math.atan2(y - cy, fx - cx) + 2 * math.pi) % (2 * math.pi)) / (2 * math.pi) * frames)
        age = (frame - segment) % frames
        return (230, 120, 30, 255 if age == 0 else 150 if age == 1 else 60)
    write_png(path, size * frames, size, pixel)


def category_icon(path, seed):
    # A POI category's list icon: a disc in a colour of the category's own on a light square.
    h = sum(ord(c) * (i + 1) for i, c in enumerate(seed))
    colour = (60 + h * 37 % 160, 60 + h * 91 % 160, 60 + h * 53 % 160)
    def pixel(x, y):
        r = math.hypot(x - 12.5, y - 12.5)
        if r <= 9:
            return (*colour, 255)
        if r <= 11:
            return (250, 250, 250, 255)
        return (235, 235, 235, 255)
    write_png(path, 26, 26, pixel)


def poi_blank(path, width, height, cells):
    # The template a user picture's map icons are drawn on: a framed cell for each icon of the strip,
    # transparent between them.
    def pixel(x, y):
        for (cx, cy, cw, ch) in cells:
            if cx <= x < cx + cw and cy <= y < cy + ch:
                edge = x in (cx, cx + cw - 1) or y in (cy, cy + ch - 1)
                return (40, 40, 40, 255) if edge else (250, 250, 250, 255)
        return (0, 0, 0, 0)
    write_png(path, width, height, pixel)


def categories():
    # The type keys of content/poi/categories.txt.
    keys = []
    with open(os.path.join(HERE, "..", "content", "poi", "categories.txt")) as f:
        for line in f:
            parts = [p.strip() for p in line.split("|")]
            if line.startswith("#") or len(parts) < 5:
                continue
            keys.append(parts[4])
    return keys


def road_splash(path, width, height, sky, half_width, road, centre_line):
    # A road curving up to the horizon, in the middle of the picture, under a sky that shades by height.
    def pixel(x, y):
        t = y / max(1, height - 1)
        centre = width / 2 + math.sin(t * 3) * width * 0.12 * (1 - t)
        half = width * half_width(t)
        if t > 0.45 and abs(x - centre) < half:
            return road if abs(x - centre) > half * 0.06 else centre_line
        return sky(t)
    write_png(path, width, height, pixel)


def splash(path, width, height):
    road_splash(path, width, height,
                lambda t: (int(20 + 30 * t), int(60 + 80 * t), int(120 + 100 * t), 255),
                lambda t: 0.02 + 0.2 * t, (90, 90, 95, 255), (240, 220, 60, 255))


def truck_splash(path, width, height):
    # The truck profile's start-up picture: the road under an amber dusk.
    road_splash(path, width, height,
                lambda t: (int(120 + 90 * t), int(60 + 60 * t), int(20 + 20 * t), 255),
                lambda t: 0.03 + 0.24 * t, (70, 70, 75, 255), (250, 250, 250, 255))


def card_out(path, width, height):
    # Shown while the map card is out: a storage card outline on grey.
    def pixel(x, y):
        cw, ch = width * 0.4, height * 0.3
        left, top = (width - cw) / 2, (height - ch) / 2
        inside = left <= x < left + cw and top <= y < top + ch
        notch = x >= left + cw * 0.75 and y < top + ch * 0.2
        if inside and not notch:
            edge = x < left + 3 or x >= left + cw - 3 or y < top + 3 or y >= top + ch - 3
            return (230, 230, 230, 255) if edge else (200, 60, 50, 255)
        return (60, 60, 64, 255)
    write_png(path, width, height, pixel)


def button(path, width, height, fill, border):
    def pixel(x, y):
        edge = x < 2 or y < 2 or x >= width - 2 or y >= height - 2
        corner = (x < 3 or x >= width - 3) and (y < 3 or y >= height - 3)
        if corner:
            return (0, 0, 0, 0)
        return (*border, 255) if edge else (*fill, 255)
    write_png(path, width, height, pixel)


def arrow_button(path, size, direction):
    """A square button with a triangle pointing up or down (the drop-down's and the spin box's)."""
    def pixel(x, y):
        if (x < 2 or x >= size - 2) and (y < 2 or y >= size - 2):
            return (0, 0, 0, 0)
        if x == 0 or y == 0 or x == size - 1 or y == size - 1:
            return (110, 110, 120, 255)
        # The triangle: its apex a quarter down (up arrow) or a quarter up (down arrow).
        t = (y - size * 0.3) / (size * 0.4)
        if direction == "down":
            t = 1.0 - t
        half = t * size * 0.3
        if 0.0 <= t <= 1.0 and abs(x + 0.5 - size / 2) <= half:
            return (50, 60, 80, 255)
        shade = 236 - (y * 40) // size
        return (shade, shade, shade + 6, 255)
    write_png(path, size, size, pixel)


def map_style_thumbnail(path, width, height, land, water, road, accent):
    # A corner of a map in the sheet's colours: land, a river, two roads and a park.
    def pixel(x, y):
        if abs((y - height * 0.7) - 0.25 * (x - width * 0.5)) < height * 0.08:
            return (*water, 255)
        if abs(x - width * 0.35) < 2 or abs(y - height * 0.3) < 2:
            return (*road, 255)
        if (x - width * 0.75) ** 2 + (y - height * 0.2) ** 2 < (height * 0.12) ** 2:
            return (*accent, 255)
        return (*land, 255)
    write_png(path, width, height, pixel)


def sound_icon(path, size, waves):
    # A loudspeaker facing right; with waves it offers the sound back, with a cross it offers silence.
    def pixel(x, y):
        u, v = x / (size - 1), y / (size - 1)
        body = 0.12 <= u <= 0.3 and 0.38 <= v <= 0.62
        cone = 0.3 <= u <= 0.52 and abs(v - 0.5) <= 0.12 + (u - 0.3) * 1.3
        if body or cone:
            return (60, 60, 70, 255)
        if waves:
            r = math.hypot(u - 0.5, v - 0.5)
            if u > 0.58 and abs(v - 0.5) < (u - 0.5) * 1.6 and (abs(r - 0.2) < 0.035 or abs(r - 0.34) < 0.035):
                return (30, 120, 220, 255)
        elif 0.6 <= u <= 0.92 and 0.34 <= v <= 0.66 and (abs((u - 0.6) - (v - 0.34)) < 0.05 or
                                                        abs((u - 0.6) - (0.66 - v)) < 0.05):
            return (240, 90, 80, 255)
        return (0, 0, 0, 0)
    write_png(path, size, size, pixel)


# The junction picture's scene, laid out for a 480 x 272 view: the horizon at y 96, the road's edges
# from the bottom corners (-86, 272) and (566, 272) to the vanishing point (240, 83), the branches'
# points at (227, 90), (240, 90) and (253, 90). Ground pictures are 176 high and bottom-aligned.
JV_W, JV_SKY, JV_GROUND = 480, 96, 176
JV_V, JV_L = (240, 83), (-86, 272)
JV_TIPS = (227, 240, 253)


def jv_edge_x(y_scene):
    """The left road edge's x at a scene row."""
    return JV_V[0] + (y_scene - JV_V[1]) * (JV_L[0] - JV_V[0]) / (JV_L[1] - JV_V[1])


def jv_line_x(bottom_x, tip_x, y_scene):
    return tip_x + (y_scene - 90) * (bottom_x - tip_x) / (272 - 90)


def lumivra_sky(path):
    def pixel(x, y):
        t = y / (JV_SKY - 1)
        hill = JV_SKY - 10 - 6 * math.sin(x / 37.0) - 3 * math.sin(x / 11.0 + 1)
        if y > hill:
            return (120, 150, 130, 255)
        return (int(70 + 120 * t), int(130 + 90 * t), int(220 + 30 * t), 255)
    write_png(path, JV_W, JV_SKY, pixel)


def road_edge_straight(path):
    def pixel(x, y):
        ys = y + JV_SKY
        edge = jv_edge_x(ys)
        band = 1.5 + 4.0 * y / JV_GROUND
        if x < edge - band:
            g = int(120 + 40 * y / JV_GROUND)
            return (50, g, 45, 255)
        if x < edge:
            return (235, 235, 235, 255)
        return (82, 84, 88, 255)
    write_png(path, JV_W // 2, JV_GROUND, pixel)


def lumivra_trees(path):
    trees = [(30, 30, 26), (75, 14, 18), (118, 6, 12), (160, 2, 8), (8, 44, 28)]
    def pixel(x, y):
        for cx, top, r in trees:
            for tx in (cx, JV_W - 1 - cx):
                dx, dy = x - tx, y - (top + r)
                if dx * dx + dy * dy < r * r:
                    return (20, 70 + (dy % 7) * 4, 30, 255)
                if abs(dx) < max(2, r // 6) and top + r <= y < top + 2 * r + 6:
                    return (90, 60, 30, 255)
        return (0, 0, 0, 0)
    write_png(path, JV_W, JV_GROUND, pixel)


def guard_rail(path):
    def pixel(x, y):
        ys = y + JV_SKY
        edge = jv_edge_x(ys)
        scale = 0.5 + 10.0 * y / JV_GROUND
        rail = edge - 2 * scale
        if rail - scale <= x < rail:
            return (170, 172, 178, 255)
        post = int(ys) % max(3, int(scale * 4))
        if post < max(1, int(scale)) and rail - 2 * scale <= x < rail + 1:
            return (120, 122, 128, 255)
        return (0, 0, 0, 0)
    write_png(path, JV_W // 2, JV_GROUND, pixel)


def divider(path, row, column, double):
    d = 652 // row
    bottom = JV_L[0] + column * d
    if double:
        tips = (JV_TIPS[1], JV_TIPS[2]) if 2 * column >= row else (JV_TIPS[0], JV_TIPS[1])
        fill, rim = (150, 150, 145, 255), (230, 200, 40, 255)
    else:
        tips = (JV_TIPS[0], JV_TIPS[2])
        fill, rim = (60, 140, 55, 255), (240, 240, 240, 255)
    nose = 184
    def pixel(x, y):
        ys = y + JV_SKY
        if ys > nose:
            return (0, 0, 0, 0)
        left, right = jv_line_x(bottom, tips[0], ys), jv_line_x(bottom, tips[1], ys)
        if left - 1 <= x <= right + 1:
            return rim if x < left + 1 or x > right - 1 or ys > nose - 2 else fill
        return (0, 0, 0, 0)
    write_png(path, JV_W, JV_GROUND, pixel)


def junction_scene():
    lumivra_sky(os.path.join(SKIN, "lumivra_sky.png"))
    road_edge_straight(os.path.join(SKIN, "road_edge_straight.png"))
    lumivra_trees(os.path.join(SKIN, "lumivra_trees.png"))
    guard_rail(os.path.join(SKIN, "guard_rail_1.png"))
    for row, column in [(6, 3), (5, 3), (6, 4), (4, 3), (5, 4), (6, 5)]:
        divider(os.path.join(SKIN, "%d_lane_single_%d.png" % (row, column)), row, column, False)
        divider(os.path.join(SKIN, "%d_lane_double_%d.png" % (row, column)), row, column, True)


def main():
    os.makedirs(os.path.join(SKIN, "pack"), exist_ok=True)
    wait_cursor(os.path.join(SKIN, "wait_cursor_strip.png"))
    wait_circle(os.path.join(SKIN, "wait_circle_strip.png"))
    poi_blank(os.path.join(SKIN, "poi_blank_2d.png"), 50, 26, [(0, 0, 26, 26), (26, 0, 16, 16), (43, 0, 7, 7)])
    poi_blank(os.path.join(SKIN, "poi_blank_3d.png"), 115, 52,
              [(0, 0, 42, 52), (43, 0, 28, 38), (76, 0, 20, 30), (100, 0, 15, 24)])
    for key in ["other", "truck"] + categories():
        category_icon(os.path.join(SKIN, "cat_poi_%s_2d.png" % key), key)
    splash(os.path.join(SKIN, "splash.png"), 240, 320)
    splash(os.path.join(SKIN, "splash_xw.png"), 400, 240)
    splash(os.path.join(SKIN, "splash_vga.png"), 480, 640)
    truck_splash(os.path.join(SKIN, "splash_truck.png"), 240, 320)
    card_out(os.path.join(SKIN, "sdout.png"), 240, 320)
    button(os.path.join(SKIN, "pack", "btn_ok.png"), 48, 24, (60, 160, 80), (20, 80, 30))
    button(os.path.join(SKIN, "pack", "btn_ok_pressed.png"), 48, 24, (30, 100, 50), (10, 50, 20))
    button(os.path.join(SKIN, "pack", "btn_ok_disabled.png"), 48, 24, (140, 140, 140), (90, 90, 90))
    button(os.path.join(SKIN, "btn_back.png"), 48, 24, (70, 90, 170), (30, 40, 90))
    button(os.path.join(SKIN, "btn_back_pressed.png"), 48, 24, (40, 55, 120), (20, 25, 60))
    button(os.path.join(SKIN, "btn_back_disabled.png"), 48, 24, (140, 140, 150), (90, 90, 100))
    arrow_button(os.path.join(SKIN, "dropdown_button.png"), 28, "down")
    arrow_button(os.path.join(SKIN, "spin_up.png"), 28, "up")
    arrow_button(os.path.join(SKIN, "spin_down.png"), 28, "down")
    map_style_thumbnail(os.path.join(SKIN, "map_style_international.png"), 80, 60,
                        (242, 239, 233), (170, 211, 223), (250, 200, 90), (200, 230, 180))
    map_style_thumbnail(os.path.join(SKIN, "map_style_autumn.png"), 80, 60,
                        (60, 45, 35), (40, 60, 90), (230, 120, 40), (150, 90, 30))
    os.makedirs(NIGHT, exist_ok=True)
    road_splash(os.path.join(NIGHT, "splash.png"), 240, 320,
                lambda t: (int(10 + 20 * t), int(12 + 25 * t), int(40 + 50 * t), 255),
                lambda t: 0.02 + 0.2 * t, (45, 45, 50, 255), (180, 160, 40, 255))
    button(os.path.join(NIGHT, "btn_back.png"), 48, 24, (120, 40, 40), (60, 20, 20))
    button(os.path.join(NIGHT, "btn_back_pressed.png"), 48, 24, (80, 25, 25), (40, 10, 10))
    button(os.path.join(NIGHT, "btn_back_disabled.png"), 48, 24, (70, 60, 60), (40, 35, 35))
    sound_icon(os.path.join(SKIN, "pack", "menu_sound_on.png"), 32, True)
    sound_icon(os.path.join(SKIN, "pack", "menu_sound_off.png"), 32, False)
    junction_scene()


if __name__ == "__main__":
    main()
