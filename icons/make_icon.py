#!/usr/bin/env python3
"""Draws the application's icon (a server rack on a dark tile) and writes icons/icon.ico.

The icon is ours and drawn here from plain shapes, so it can be made again at any time:
    python3 icons/make_icon.py
Every image is a 32-bit BMP entry, which every icon reader (the toolkit's among them) decodes.
"""
import os
import struct

SIZES = (16, 32, 48, 64)
SUPERSAMPLE = 4

TILE = (0x1D, 0x33, 0x40)
BAR = (0xD8, 0xE3, 0xEA)
SLOT = (0x6E, 0x86, 0x94)
LED = (0x3F, 0xCF, 0x6E)


def in_rounded_rect(x, y, x0, y0, x1, y1, r):
    if x < x0 or x > x1 or y < y0 or y > y1:
        return False
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def colour_at(x, y):
    """The colour at a point of the unit square, or None outside the tile."""
    if not in_rounded_rect(x, y, 0.03, 0.03, 0.97, 0.97, 0.2):
        return None
    for top in (0.19, 0.42, 0.65):
        bottom = top + 0.16
        if in_rounded_rect(x, y, 0.16, top, 0.84, bottom, 0.04):
            middle = (top + bottom) / 2
            if (x - 0.29) ** 2 + (y - middle) ** 2 <= 0.045 ** 2:
                return LED
            if 0.48 <= x <= 0.74 and abs(y - middle) <= 0.018:
                return SLOT
            return BAR
    return TILE


def render(size):
    """Rows of (r, g, b, a) from the top, with straight alpha."""
    rows = []
    n = SUPERSAMPLE
    for py in range(size):
        row = []
        for px in range(size):
            r = g = b = covered = 0
            for sy in range(n):
                for sx in range(n):
                    c = colour_at((px + (sx + 0.5) / n) / size, (py + (sy + 0.5) / n) / size)
                    if c:
                        r += c[0]
                        g += c[1]
                        b += c[2]
                        covered += 1
            if covered:
                row.append((r // covered, g // covered, b // covered, 255 * covered // (n * n)))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return rows


def bmp_entry(size):
    rows = render(size)
    pixels = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
    mask_row = ((size + 31) // 32) * 4
    mask = bytes(mask_row * size)  # transparency comes from the alpha channel
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
    return header + pixels + mask


def main():
    images = [bmp_entry(s) for s in SIZES]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in zip(SIZES, images):
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    out += b"".join(images)
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "icon.ico")
    with open(path, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
