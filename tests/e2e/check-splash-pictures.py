#!/usr/bin/env python3
"""Judges the splash bundle's two window pictures by their pixels.

    check-splash-pictures.py WORK_DIR

WORK_DIR holds splash-shown.png (taken after the page loaded, before it hid the cover) and
splash-hidden.png (after). The launch picture (splash/Default.png) is one colour and is
centred in the window, so points near the window's centre must have that colour in the
first picture and the page's background colour in the second. The points sit beside the
centre, where the spinner is not. Standard library only: PNG files are decoded here.
"""
import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
LAUNCH_PICTURE = os.path.join(HERE, 'splash', 'Default.png')
PAGE_COLOUR = (0x20, 0xA0, 0x40)  # the background of splash/www/index.html
OFFSETS = [(-50, 0), (50, 0), (0, -50), (0, 50)]
TOLERANCE = 12


def decode_png(path):
    """Answers (width, height, rows) with rows of (r, g, b) tuples; 8-bit RGB or RGBA only."""
    with open(path, 'rb') as f:
        data = f.read()
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        raise ValueError(f'{path}: not a PNG file')
    pos, idat, header = 8, b'', None
    while pos < len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b'IHDR':
            header = struct.unpack('>IIBBBBB', body)
        elif kind == b'IDAT':
            idat += body
        elif kind == b'IEND':
            break
    width, height, depth, colour_type, _, _, interlace = header
    if depth != 8 or colour_type not in (2, 6) or interlace:
        raise ValueError(f'{path}: only 8-bit RGB(A) without interlacing is read here')
    channels = 3 if colour_type == 2 else 4
    stride = width * channels
    raw = zlib.decompress(idat)
    rows, previous = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            up_left = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - up_left
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - up_left)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else up_left)) & 0xFF
        rows.append([tuple(line[x * channels:x * channels + 3]) for x in range(width)])
        previous = line
    return width, height, rows


def near(colour, wanted):
    return all(abs(a - b) <= TOLERANCE for a, b in zip(colour, wanted))


def check(picture, wanted, what):
    if not os.path.exists(picture):
        return [f'{what}: no picture {os.path.basename(picture)} (the page did not log its line?)']
    width, height, rows = decode_png(picture)
    cx, cy = width // 2, height // 2
    faults = []
    for dx, dy in OFFSETS:
        colour = rows[cy + dy][cx + dx]
        if not near(colour, wanted):
            faults.append(f'{what}: pixel ({cx + dx}, {cy + dy}) of {os.path.basename(picture)} '
                          f'is {colour}, expected {wanted}')
    return faults


def main():
    work = sys.argv[1]
    width, height, rows = decode_png(LAUNCH_PICTURE)
    launch_colour = rows[height // 2][width // 2]
    faults = check(os.path.join(work, 'splash-shown.png'), launch_colour, 'before hide, the launch picture')
    faults += check(os.path.join(work, 'splash-hidden.png'), PAGE_COLOUR, 'after hide, the page')
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())
