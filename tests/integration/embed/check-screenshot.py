#!/usr/bin/env python3
"""check-screenshot.py PNG: the embedding example's window shows both web apps side by
side: the Notes page's background on the left half of the web area and the Tasks page's on
the right, each over a good share of its half (the pages were drawn, no launch cover or
blank view left)."""
import sys

from gi.repository import GdkPixbuf

NOTES = (0xFF, 0xF8, 0xE1)
TASKS = (0xE3, 0xF2, 0xFD)


def share(pixbuf, x0, x1, colour):
    pixels = pixbuf.get_pixels()
    stride, channels = pixbuf.get_rowstride(), pixbuf.get_n_channels()
    total = hits = 0
    for y in range(0, pixbuf.get_height(), 4):
        for x in range(x0, x1, 4):
            offset = y * stride + x * channels
            total += 1
            if tuple(pixels[offset:offset + 3]) == colour:
                hits += 1
    return hits / total if total else 0


def main():
    pixbuf = GdkPixbuf.Pixbuf.new_from_file(sys.argv[1])
    width = pixbuf.get_width()
    left = share(pixbuf, 0, width // 2, NOTES)
    right = share(pixbuf, width // 2, width, TASKS)
    print(f"notes background over {left:.0%} of the left half, tasks over {right:.0%} of the right half")
    return 0 if left > 0.25 and right > 0.25 else 1


if __name__ == "__main__":
    sys.exit(main())
