#!/usr/bin/env python3
"""Draws the friends list's three icons into content/skin/pack: a friend who uses the service on the web
("friend_web"), and a friend on a device, online ("friend_device_online") and offline
("friend_device_offline"). Standard library only; the drawing helpers are make-status-icons.py's. Run it
again after changing a shape and commit its output."""
import importlib.util
import os

HERE = os.path.dirname(os.path.abspath(__file__))
_spec = importlib.util.spec_from_file_location("status_icons", os.path.join(HERE, "make-status-icons.py"))
_icons = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_icons)
icon, disc, ring, box = _icons.icon, _icons.disc, _icons.ring, _icons.box
WHITE, DARK = _icons.WHITE, _icons.DARK
SIZE = 32
GREEN = (40, 160, 60, 255)
GREY = (140, 140, 140, 255)
BLUE = (40, 100, 200, 255)


def person(colour):
    """A head and shoulders on a disc of the colour."""
    return [(disc(16, 16, 15), colour), (disc(16, 11, 5), WHITE),
            (lambda x, y: y >= 18 and (x - 16) ** 2 + (y - 27) ** 2 <= 81, WHITE)]


def friend_icons():
    icon("friend_web", SIZE, SIZE, [(disc(16, 16, 15), BLUE), (ring(16, 16, 10, 2), WHITE),
                                    (box(6, 15, 26, 17), WHITE), (box(15, 6, 17, 26), WHITE)])
    icon("friend_device_online", SIZE, SIZE, person(GREEN))
    icon("friend_device_offline", SIZE, SIZE, person(GREY))


if __name__ == "__main__":
    friend_icons()
