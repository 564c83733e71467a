#!/usr/bin/env python3
"""Draws the project's skin pictures into content/skin: the wait cursor's nine-frame strip, the
splash in three layouts, the truck profile's splash, the card-out picture and a few buttons with their pressed and disabled looks. content/skin/pack
holds the pictures the build packs; the others are installed loose. Standard library only."""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SKIN = os.path.join(HERE, "..", "content", "skin")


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


def main():
    os.makedirs(os.path.join(SKIN, "pack"), exist_ok=True)
    wait_cursor(os.path.join(SKIN, "wait_cursor_strip.png"))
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


if __name__ == "__main__":
    main()
