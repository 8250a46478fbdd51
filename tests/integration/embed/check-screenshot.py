#!/usr/bin/env python3
"""check-screenshot.py PNG: the embedding example's window shows both web apps side by
side: the Notes page's background in the left half of the window and the Tasks page's in
the right half, each over a good share of it (both pages drawn; no launch cover or blank
view left)."""
import importlib.util
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
NOTES = (0xFF, 0xF8, 0xE1)
TASKS = (0xE3, 0xF2, 0xFD)


def png_decoder():
    """The standard-library PNG decoder of the splash check."""
    path = os.path.join(HERE, '..', '..', 'e2e', 'check-splash-pictures.py')
    module_loader = importlib.util.spec_from_file_location('splash_pictures', path)
    module = importlib.util.module_from_spec(module_loader)
    module_loader.loader.exec_module(module)
    return module.decode_png


def share(rows, x0, x1, colour):
    points = [row[x] for row in rows[::4] for x in range(x0, x1, 4)]
    return sum(1 for p in points if tuple(p[:3]) == colour) / len(points) if points else 0


def main():
    width, height, rows = png_decoder()(sys.argv[1])
    left = share(rows, 0, width // 2, NOTES)
    right = share(rows, width // 2, width, TASKS)
    print(f"notes background over {left:.0%} of the left half, tasks over {right:.0%} of the right half")
    return 0 if left > 0.2 and right > 0.2 else 1


if __name__ == '__main__':
    sys.exit(main())
