#!/usr/bin/env python3
"""Draws the default PDF cover (assets/images/default_pdf_cover.webp).

A white page with a folded corner, grey text lines and a red "PDF" band, on a transparent
background. The picture is drawn as PNG with the standard library and turned into WebP by ffmpeg.
"""
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from rgba_png import png  # noqa: E402

W, H = 64, 80  # the page's proportions; views scale it
FOLD = 18
RED = (229, 57, 53)
GREY = (200, 204, 212)
EDGE = (214, 218, 226)


def page_colour(x, y):
    # Outside the page: the cut corner at the top right.
    if x > W - FOLD and y < FOLD and (x - (W - FOLD)) > y:
        return None
    # The folded flap.
    if x > W - FOLD and y < FOLD:
        return EDGE
    if x < 1 or y < 1 or x > W - 1 or y > H - 1:
        return EDGE
    # The "PDF" band.
    if 44 <= y < 60 and 6 <= x < 40:
        return RED
    # Text lines.
    for top, right in ((12, 40), (20, 44), (28, 56), (36, 50), (66, 56), (72, 42)):
        if top <= y < top + 3 and 8 <= x < right:
            return GREY
    return (255, 255, 255)


def main():
    rows = []
    for y in range(H):
        row = []
        for x in range(W):
            colour = page_colour(x + 0.5, y + 0.5)
            row.extend((0, 0, 0, 0) if colour is None else colour + (255,))
        rows.append(row)
    out = Path(__file__).resolve().parent.parent / "assets" / "images" / "default_pdf_cover.webp"
    with tempfile.TemporaryDirectory() as folder:
        source = Path(folder) / "cover.png"
        source.write_bytes(png(rows, W, H))
        subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", str(source),
                        "-c:v", "libwebp", "-lossless", "1", str(out)], check=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
