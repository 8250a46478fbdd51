#!/usr/bin/env python3
"""Judges the next-frame bundle's picture: taken on the line the page logged right after it turned its
background red, it must show red, not the green the page had before.

    check-next-frame-picture.py WORK_DIR
"""
import importlib.util
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location('splash_pictures', os.path.join(HERE, 'check-splash-pictures.py'))
pictures = importlib.util.module_from_spec(spec)
spec.loader.exec_module(pictures)

RED = (200, 30, 30)


def main(work):
    path = os.path.join(work, 'changed.png')
    if not os.path.exists(path):
        print('no picture changed.png (the page did not log its line?)')
        return 1
    width, height, rows = pictures.decode_png(path)
    colour = rows[height // 2][width // 2]
    if not pictures.near(colour, RED):
        print(f'the picture shows {colour} at its centre, not the page\'s new colour {RED}')
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1]))
