#!/usr/bin/env python3
"""Checks the shots at 144 dpi against those at 96 dpi: every window 1.5 times as large
(1590 x 1080 against 1060 x 720), and a capital letter of the body font 1.5 times as tall,
measured on the Crosshair tab (the "S" of the "Style" label).

Usage: dpi_check.py SHOTS_AT_96 SHOTS_AT_144
"""
import os, subprocess, sys

# Where "Style" stands on the Crosshair tab, in points (pixels at 96 dpi).
STYLE_LABEL = (108, 72, 60, 18)  # x, y, width, height


def gray(png, x, y, w, h):
    """The rectangle of the image as rows of grey levels."""
    out = subprocess.run(["convert", png, "-crop", f"{w}x{h}+{x}+{y}", "+repage", "-colorspace", "Gray",
                          "-depth", "8", "gray:-"], capture_output=True, check=True).stdout
    return [list(out[r * w:(r + 1) * w]) for r in range(h)]


def pages():
    """The window's pages, as tools/pages.sh reads them from the page table."""
    out = subprocess.run(["bash", os.path.join(os.path.dirname(os.path.abspath(__file__)), "pages.sh")],
                         capture_output=True, text=True, check=True).stdout
    return out.splitlines()


def size(png):
    w, h = subprocess.run(["identify", "-format", "%w %h", png], capture_output=True, text=True,
                          check=True).stdout.split()
    return int(w), int(h)


def first_letter_height(png, scale):
    x, y, w, h = (round(v * scale) for v in STYLE_LABEL)
    rows = gray(png, x, y, w, h)
    ink = [[v > 100 for v in row] for row in rows]
    cols = [any(ink[r][c] for r in range(h)) for c in range(w)]
    if True not in cols:
        sys.exit(f"{png}: no text where the Style label should be")
    start = cols.index(True)
    end = start
    while end < w and cols[end]:
        end += 1
    inked = [r for r in range(h) if any(ink[r][start:end])]
    return inked[-1] - inked[0] + 1


def main():
    lo, hi = sys.argv[1], sys.argv[2]
    failed = False
    for n in range(len(pages())):
        name = f"shot-tab-{n}.png"
        a, b = size(os.path.join(lo, name)), size(os.path.join(hi, name))
        if a != (1060, 720) or b != (1590, 1080):
            print(f"{name}: {a[0]} x {a[1]} at 96 dpi, {b[0]} x {b[1]} at 144 dpi (want 1060 x 720, 1590 x 1080)")
            failed = True
    h96 = first_letter_height(os.path.join(lo, "shot-tab-0.png"), 1.0)
    h144 = first_letter_height(os.path.join(hi, "shot-tab-0.png"), 1.5)
    print(f"capital S of the body font: {h96} px at 96 dpi, {h144} px at 144 dpi ({h144 / h96:.2f} times)")
    if abs(h144 - 1.5 * h96) > 1.0:
        failed = True
    print("windows 1590 x 1080, text 1.5 times as tall" if not failed else "FAILED")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
