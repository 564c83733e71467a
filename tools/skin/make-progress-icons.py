#!/usr/bin/env python3
"""Draws the progress bar's segments into content/skin/pack: "progress_on" (a filled segment) and
"progress_off" (an empty one), 15 x 12 with a clear column on the right so that segments side by side
stand apart. Standard library only (the PNG writer is scripts/make-skin.py's); run it again after
changing a shape and commit its output."""
import importlib.util
import os

HERE = os.path.dirname(os.path.abspath(__file__))
_spec = importlib.util.spec_from_file_location("make_skin", os.path.join(HERE, "..", "..", "scripts", "make-skin.py"))
_skin = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_skin)
write_png = _skin.write_png
SKIN = os.path.join(HERE, "..", "..", "content", "skin", "pack")
WIDTH, HEIGHT, GAP = 15, 12, 2
CLEAR = (0, 0, 0, 0)
FILL = (40, 160, 60, 255)
EDGE = (30, 110, 45, 255)
EMPTY = (70, 70, 70, 255)
EMPTY_EDGE = (140, 140, 140, 255)


def segment(inside, edge):
    def pixel(x, y):
        if x >= WIDTH - GAP:
            return CLEAR
        if x == 0 or y == 0 or y == HEIGHT - 1 or x == WIDTH - GAP - 1:
            return edge
        return inside
    return pixel


if __name__ == "__main__":
    write_png(os.path.join(SKIN, "progress_on.png"), WIDTH, HEIGHT, segment(FILL, EDGE))
    write_png(os.path.join(SKIN, "progress_off.png"), WIDTH, HEIGHT, segment(EMPTY, EMPTY_EDGE))
