#!/usr/bin/env python3
"""Draws the three home-banner pictures (assets/images/nb_recorder_banner_0..2.png).

Plain shapes on a soft gradient: a microphone's level bars, a page of lines and a spark.
Standard library only, so the pictures can be drawn again anywhere.
"""
import math
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from rgba_png import png  # noqa: E402

SIZE = 148


def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


def draw(top, bottom, shape):
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            colour = mix(top, bottom, (x + y) / (2 * SIZE))
            if shape(x + 0.5, y + 0.5):
                colour = (255, 255, 255)
            row.extend(colour + (255,))
        rows.append(row)
    return rows


def bars(x, y):
    heights = [30, 58, 86, 58, 30]
    for i, h in enumerate(heights):
        cx = 34 + i * 20
        if abs(x - cx) <= 6 and abs(y - SIZE / 2) <= h / 2:
            return True
    return False


def page(x, y):
    if not (40 <= x <= 108 and 30 <= y <= 118):
        return False
    inside = 46 <= x <= 102 and 36 <= y <= 112
    if not inside:
        return True
    for i in range(5):
        line_y = 50 + i * 13
        length = 48 if i % 2 == 0 else 34
        if abs(y - line_y) <= 2.5 and 50 <= x <= 50 + length:
            return True
    return False


def spark(x, y):
    dx, dy = abs(x - SIZE / 2), abs(y - SIZE / 2)
    # A four-pointed star: the sum of square roots stays under the radius's.
    return math.sqrt(dx) + math.sqrt(dy) <= math.sqrt(52)


def main(out_dir):
    out = Path(out_dir)
    out.mkdir(parents=True, exist_ok=True)
    pictures = [
        ((255, 138, 101), (255, 94, 135), bars),
        ((96, 165, 250), (129, 140, 248), page),
        ((52, 211, 153), (45, 180, 200), spark),
    ]
    for i, (top, bottom, shape) in enumerate(pictures):
        (out / f"nb_recorder_banner_{i}.png").write_bytes(png(draw(top, bottom, shape), SIZE, SIZE))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "assets/images")
