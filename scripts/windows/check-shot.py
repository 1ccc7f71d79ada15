#!/usr/bin/env python3
"""Checks a screenshot of the program listing the sample store.

Usage: check-shot.py SHOT.png light|dark PERCENT

The Material blue top bar (#2196F3) must be there, as tall as the toolbar at
that scale; below it, inside the bar's width, the list's background must be
the theme's, with rows drawn on it: text in the theme's text colour and the
folders' amber icons. Prints one line of what it measured; exits 1 on a miss.
Reads the picture through ImageMagick's convert (a binary PPM).
"""
import subprocess
import sys

BLUE = (0x21, 0x96, 0xF3)
AMBER = (0xFF, 0xC1, 0x07)
TOOLBAR_DP = 48


def near(pixel, colour, slack):
    return all(abs(a - b) <= slack for a, b in zip(pixel, colour))


def read_ppm(path):
    data = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], check=True, capture_output=True).stdout
    fields, at = [], 0
    while len(fields) < 4:
        while data[at : at + 1].isspace():
            at += 1
        end = at
        while not data[end : end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    width, height = int(fields[1]), int(fields[2])
    return width, height, data[at + 1 :]


def main():
    path, theme, percent = sys.argv[1], sys.argv[2], int(sys.argv[3])
    width, height, pixels = read_ppm(path)

    def pixel(x, y):
        at = (y * width + x) * 3
        return tuple(pixels[at : at + 3])

    # The bar: the longest run of screen rows that are mostly Material blue.
    bar_rows = []
    for y in range(height):
        xs = [x for x in range(0, width, 2) if near(pixel(x, y), BLUE, 6)]
        bar_rows.append((min(xs), max(xs)) if len(xs) >= 150 else None)
    best, run_start = (0, 0), None
    for y in range(height + 1):
        if y < height and bar_rows[y]:
            run_start = y if run_start is None else run_start
        elif run_start is not None:
            if y - run_start > best[1] - best[0]:
                best = (run_start, y)
            run_start = None
    top, bottom = best
    misses = []
    bar = bottom - top
    expected = TOOLBAR_DP * percent / 100
    if not expected * 0.85 <= bar <= expected * 1.25:
        misses.append(f"no blue top bar {expected:.0f} px high (longest blue band {bar} px)")
    if bar == 0:
        print(f"shot: {path}: " + "; ".join(misses))
        return 1
    left = min(bar_rows[y][0] for y in range(top, bottom))
    right = max(bar_rows[y][1] for y in range(top, bottom))

    # The list: the window below the bar, as far as the first rows reach
    # (the window draws no pure black; the screen round it is).
    area_bottom = min(height, bottom + int(400 * percent / 100))
    total = text = amber = background = 0
    for y in range(bottom + 2, area_bottom, 2):
        for x in range(left + 2, right - 1, 2):
            r, g, b = pixel(x, y)
            if r == g == b == 0:
                continue  # the bare screen round the window
            light = (r * 299 + g * 587 + b * 114) // 1000
            total += 1
            if near((r, g, b), AMBER, 24):
                amber += 1
            elif theme == "light":
                text += light < 90
                background += light > 235
            else:
                text += light > 170
                background += light < 60
    shares = f"background {100 * background / total:.0f} %, text {text}, amber {amber}"
    if background < total * 0.6:
        misses.append(f"the list is not on a {theme} background ({shares})")
    if text < 100 * percent / 100:
        misses.append(f"no row text drawn ({shares})")
    if amber < 40 * percent / 100:
        misses.append(f"no amber folder icons ({shares})")
    summary = f"{theme} {percent} %: top bar {bar} px high, x {left}-{right}; {shares}"
    if misses:
        print(f"shot: {path}: {summary}: " + "; ".join(misses))
        return 1
    print(f"shot: {summary}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
