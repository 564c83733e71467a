#!/usr/bin/env python3
"""Draws the route demonstration's play and pause icons ("demo_play", "demo_pause") into
content/skin/pack, in the status icons' dark ink. Standard library only (the PNG writer is
scripts/make-skin.py's); run it again after changing a shape and commit its output."""
import importlib.util
import os

HERE = os.path.dirname(os.path.abspath(__file__))
_spec = importlib.util.spec_from_file_location("make_skin", os.path.join(HERE, "..", "..", "scripts", "make-skin.py"))
_skin = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_skin)
write_png = _skin.write_png
SKIN = os.path.join(HERE, "..", "..", "content", "skin", "pack")
SIZE = 24
SAMPLES = 4
CLEAR = (0, 0, 0, 0)
DARK = (40, 40, 40, 255)


def supersampled(inside):
    """The shape's coverage of each pixel, averaged over SAMPLES² points, as dark ink."""
    def pixel(px, py):
        hits = sum(1 for sy in range(SAMPLES) for sx in range(SAMPLES)
                   if inside(px + (sx + 0.5) / SAMPLES, py + (sy + 0.5) / SAMPLES))
        if hits == 0:
            return CLEAR
        return DARK[:3] + (DARK[3] * hits // (SAMPLES * SAMPLES),)
    return pixel


def play(x, y):
    # A triangle pointing right, from (7, 4) and (7, 20) to (19, 12).
    return x >= 7 and abs(y - 12) <= (19 - x) * 8 / 12


def pause(x, y):
    return 4 <= y <= 20 and (6 <= x <= 10 or 14 <= x <= 18)


if __name__ == "__main__":
    os.makedirs(SKIN, exist_ok=True)
    for name, shape in (("demo_play", play), ("demo_pause", pause)):
        write_png(os.path.join(SKIN, name + ".png"), SIZE, SIZE, supersampled(shape))
