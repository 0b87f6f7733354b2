#!/usr/bin/env python3
"""Draws the Quorvi mark (a small mind map: a central node with three
branches on a rounded tile) and writes every icon file the bundle names,
plus the raw 32 x 32 RGBA default window icon. Run it again after changing
the drawing; the outputs are checked in."""

import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
TILE = (0x4F, 0x46, 0xE5)
INK = (0xFF, 0xFF, 0xFF)
CENTRE = (0.40, 0.55, 0.16)
BRANCHES = [(0.76, 0.26, 0.09), (0.80, 0.58, 0.09), (0.66, 0.82, 0.09)]


def coverage(x, y):
    """Returns (tile, ink) coverage at a point of the unit square."""
    r = 0.2
    dx = max(abs(x - 0.5) - (0.5 - r), 0)
    dy = max(abs(y - 0.5) - (0.5 - r), 0)
    tile = math.hypot(dx, dy) <= r
    ink = False
    cx, cy, cr = CENTRE
    if math.hypot(x - cx, y - cy) <= cr:
        ink = True
    for bx, by, br in BRANCHES:
        if math.hypot(x - bx, y - by) <= br:
            ink = True
        # The branch line from the centre to the node.
        vx, vy = bx - cx, by - cy
        t = max(0, min(1, ((x - cx) * vx + (y - cy) * vy) / (vx * vx + vy * vy)))
        if math.hypot(x - (cx + t * vx), y - (cy + t * vy)) <= 0.035:
            ink = True
    return tile, ink and tile


def render(size, samples=4):
    pixels = bytearray()
    for py in range(size):
        for px in range(size):
            tile_n = ink_n = 0
            for sy in range(samples):
                for sx in range(samples):
                    t, i = coverage((px + (sx + 0.5) / samples) / size, (py + (sy + 0.5) / samples) / size)
                    tile_n += t
                    ink_n += i
            total = samples * samples
            alpha = tile_n / total
            mix = ink_n / tile_n if tile_n else 0
            rgb = [round(TILE[k] * (1 - mix) + INK[k] * mix) for k in range(3)]
            pixels += bytes(rgb + [round(alpha * 255)])
    return bytes(pixels)


def png(size, rgba):
    rows = b"".join(b"\0" + rgba[y * size * 4:(y + 1) * size * 4] for y in range(size))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def ico(images):
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, data = b"", b""
    for size, blob in images:
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(blob), offset + len(data))
        data += blob
    return header + entries + data


def icns(images):
    body = b"".join(kind + struct.pack(">I", 8 + len(blob)) + blob for kind, blob in images)
    return b"icns" + struct.pack(">I", 8 + len(body)) + body


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


if __name__ == "__main__":
    sizes = {size: render(size) for size in (32, 128, 256)}
    pngs = {size: png(size, rgba) for size, rgba in sizes.items()}
    write("32x32.png", pngs[32])
    write("128x128.png", pngs[128])
    write("128x128@2x.png", pngs[256])
    write("icon.ico", ico([(32, pngs[32]), (128, pngs[128]), (256, pngs[256])]))
    write("icon.icns", icns([(b"ic07", pngs[128]), (b"ic08", pngs[256])]))
    write("window-icon.rgba", sizes[32])
