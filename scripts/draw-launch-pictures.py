#!/usr/bin/env python3
"""Draws the launch pictures the demo bundle and the app template ship with.

Run once after changing the drawing; the PNG files are checked in:
    python3 scripts/draw-launch-pictures.py examples/demo examples/template
Plain python3 (zlib), so the pictures need no imaging library to rebuild.
"""
import struct
import sys
import zlib
from pathlib import Path

BACKGROUND = (0x1E, 0x2A, 0x3A)
ACCENT = (0x4F, 0xB3, 0xBF)
LIGHT = (0xE8, 0xEE, 0xF2)

PICTURES = {"Default.png": (400, 720), "Default-Portrait.png": (768, 1024), "Default-Landscape.png": (1024, 768)}


def pixel(x, y, width, height):
    cx, cy = width / 2, height / 2
    radius = min(width, height) * 0.18
    # A ring with a bar above it, both around the centre: simple, and turned pictures show which way is up.
    distance = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
    if radius * 0.78 <= distance <= radius:
        return ACCENT
    if abs(x - cx) <= radius * 0.6 and cy - radius * 1.6 <= y <= cy - radius * 1.35:
        return LIGHT
    return BACKGROUND


def png(width, height):
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(pixel(x, y, width, height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9))
            + chunk(b"IEND", b""))


def main(folders):
    for folder in folders:
        for name, (width, height) in PICTURES.items():
            (Path(folder) / name).write_bytes(png(width, height))


if __name__ == "__main__":
    main(sys.argv[1:] or ["examples/demo", "examples/template"])
