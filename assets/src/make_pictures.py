#!/usr/bin/env python3
"""Draws the menu's pictures: map previews for the loading screen and the player avatars.

Run from the repository root: python3 assets/src/make_pictures.py. Writes PNGs into assets/pictures/.
Pure Python (zlib only), so it runs anywhere; the outputs are committed.
"""
import math
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(__file__), "..", "pictures")


def write_png(path, width, height, pixel):
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            r, g, b, a = pixel(x, y)
            rows += bytes((int(r), int(g), int(b), int(a)))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(len(a)))


def map_preview(name, sky_top, sky_low, ground, blocks, sun):
    w, h = 480, 270
    horizon = 170

    def pixel(x, y):
        if y < horizon:
            c = mix(sky_top, sky_low, y / horizon)
            d = math.hypot(x - sun[0], y - sun[1])
            if d < 26:
                c = (250, 236, 190)
            elif d < 60:
                c = mix((250, 220, 160), c, (d - 26) / 34)
        else:
            c = mix(ground, (ground[0] * 0.6, ground[1] * 0.6, ground[2] * 0.6), (y - horizon) / (h - horizon))
        for (x0, x1, top, colour) in blocks:
            if x0 <= x <= x1 and top <= y <= horizon + (x1 - x0) // 8:
                c = colour if y > top + 3 else mix(colour, (255, 255, 255), 0.35)
        return (*c, 255)

    write_png(os.path.join(OUT, name + ".png"), w, h, pixel)


AVATARS = [
    ((235, 120, 40), (40, 46, 56)),
    ((60, 150, 220), (30, 36, 48)),
    ((90, 180, 90), (40, 46, 40)),
    ((200, 70, 90), (48, 30, 36)),
    ((230, 200, 70), (50, 46, 30)),
    ((150, 100, 210), (36, 30, 50)),
]


def avatar(index, background, helmet):
    s = 128

    def pixel(x, y):
        cx, cy = x - s / 2, y - s / 2
        if math.hypot(cx, cy) > s / 2 - 1:
            return (0, 0, 0, 0)
        c = mix(background, (background[0] * 0.6, background[1] * 0.6, background[2] * 0.6), y / s)
        # Shoulders, head and a helmet with a visor.
        if y > 92 and abs(cx) < 46 - (y - 92) * -0.6:
            c = helmet
        if math.hypot(cx, (y - 62) * 1.1) < 26:
            c = (232, 196, 160)
        if math.hypot(cx, (y - 52) * 1.2) < 30 and y < 56:
            c = helmet
        if 56 <= y <= 64 and abs(cx) < 20:
            c = (30, 30, 36)
        return (*c, 255)

    write_png(os.path.join(OUT, "avatar%d.png" % index), s, s, pixel)


def main():
    os.makedirs(OUT, exist_ok=True)
    map_preview("ShootingRangePreview", (70, 120, 190), (200, 215, 225), (120, 110, 80),
                [(40, 120, 120, (150, 140, 120)), (300, 330, 140, (160, 90, 50)), (360, 460, 110, (130, 125, 110))],
                (390, 60))
    map_preview("TestMapPreview", (40, 50, 90), (230, 150, 100), (100, 110, 90),
                [(20, 60, 130, (90, 90, 100)), (200, 280, 100, (110, 100, 95)), (400, 470, 140, (80, 85, 95))],
                (120, 120))
    for i, (bg, helmet) in enumerate(AVATARS):
        avatar(i, bg, helmet)


if __name__ == "__main__":
    main()
