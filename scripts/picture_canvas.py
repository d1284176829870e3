"""A small anti-aliased canvas for the scripts that draw the app's pictures.

Every shape is a signed distance (negative inside); a pixel's coverage is how far its centre lies
inside the edge, so edges come out smooth without supersampling. Standard library only.
"""
import math
import subprocess
import tempfile
from pathlib import Path

from rgba_png import png


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def hex_colour(text):
    text = text.lstrip("#")
    return tuple(int(text[i:i + 2], 16) for i in (0, 2, 4))


class Canvas:
    def __init__(self, width, height, background=None):
        self.width = width
        self.height = height
        # Premultiplied-free RGBA floats, 0..255 for colour and 0..1 for alpha.
        self.rgb = [0.0] * (width * height * 3)
        self.alpha = [0.0] * (width * height)
        if background is not None:
            self.fill(background)

    # --- painting

    def blend(self, x, y, colour, coverage):
        if coverage <= 0:
            return
        i = y * self.width + x
        a0 = self.alpha[i]
        a = coverage + a0 * (1 - coverage)
        j = i * 3
        for k in range(3):
            c0 = self.rgb[j + k]
            self.rgb[j + k] = (colour[k] * coverage + c0 * a0 * (1 - coverage)) / a if a > 0 else 0
        self.alpha[i] = a

    def fill(self, paint):
        """Covers the whole canvas with a colour or a function (x, y) -> colour."""
        self.shape(lambda x, y: -1.0, paint, (0, 0, self.width, self.height))

    def shape(self, distance, paint, box, opacity=1.0):
        """Paints where `distance(x, y)` < 0 inside the bounding `box` (x0, y0, x1, y1)."""
        x0, y0, x1, y1 = box
        x0 = max(0, int(math.floor(x0)) - 1)
        y0 = max(0, int(math.floor(y0)) - 1)
        x1 = min(self.width, int(math.ceil(x1)) + 1)
        y1 = min(self.height, int(math.ceil(y1)) + 1)
        constant = not callable(paint)
        for y in range(y0, y1):
            cy = y + 0.5
            for x in range(x0, x1):
                cx = x + 0.5
                coverage = 0.5 - distance(cx, cy)
                if coverage <= 0:
                    continue
                if coverage > 1:
                    coverage = 1.0
                self.blend(x, y, paint if constant else paint(cx, cy), coverage * opacity)

    # --- shapes

    def rect(self, x, y, w, h, paint, radius=0.0, opacity=1.0):
        r = min(radius, w / 2, h / 2)
        cx, cy = x + w / 2, y + h / 2
        hx, hy = w / 2 - r, h / 2 - r

        def distance(px, py):
            dx = abs(px - cx) - hx
            dy = abs(py - cy) - hy
            outside = math.hypot(max(dx, 0), max(dy, 0))
            return outside + min(max(dx, dy), 0) - r

        self.shape(distance, paint, (x, y, x + w, y + h), opacity)

    def circle(self, cx, cy, radius, paint, opacity=1.0):
        self.shape(lambda px, py: math.hypot(px - cx, py - cy) - radius, paint,
                   (cx - radius, cy - radius, cx + radius, cy + radius), opacity)

    def ring(self, cx, cy, radius, thickness, paint, opacity=1.0):
        half = thickness / 2
        self.shape(lambda px, py: abs(math.hypot(px - cx, py - cy) - radius) - half, paint,
                   (cx - radius - half, cy - radius - half, cx + radius + half, cy + radius + half), opacity)

    def arc(self, cx, cy, radius, thickness, start, sweep, paint, opacity=1.0):
        """A stroke along the circle from angle `start` through `sweep` (radians, clockwise on screen)."""
        half = thickness / 2
        ends = [(cx + radius * math.cos(a), cy + radius * math.sin(a)) for a in (start, start + sweep)]

        def distance(px, py):
            angle = (math.atan2(py - cy, px - cx) - start) % (2 * math.pi)
            if angle <= sweep:
                return abs(math.hypot(px - cx, py - cy) - radius) - half
            return min(math.hypot(px - ex, py - ey) for ex, ey in ends) - half

        self.shape(distance, paint, (cx - radius - half, cy - radius - half, cx + radius + half, cy + radius + half),
                   opacity)

    def line(self, ax, ay, bx, by, thickness, paint, opacity=1.0):
        """A segment with round caps."""
        half = thickness / 2
        vx, vy = bx - ax, by - ay
        length2 = vx * vx + vy * vy or 1e-9

        def distance(px, py):
            t = max(0.0, min(1.0, ((px - ax) * vx + (py - ay) * vy) / length2))
            return math.hypot(px - ax - vx * t, py - ay - vy * t) - half

        self.shape(distance, paint,
                   (min(ax, bx) - half, min(ay, by) - half, max(ax, bx) + half, max(ay, by) + half), opacity)

    def polyline(self, points, thickness, paint, opacity=1.0):
        for a, b in zip(points, points[1:]):
            self.line(a[0], a[1], b[0], b[1], thickness, paint, opacity)

    def polygon(self, points, paint, opacity=1.0):
        edges = list(zip(points, points[1:] + points[:1]))

        def distance(px, py):
            nearest = float("inf")
            inside = False
            for (ax, ay), (bx, by) in edges:
                vx, vy = bx - ax, by - ay
                length2 = vx * vx + vy * vy or 1e-9
                t = max(0.0, min(1.0, ((px - ax) * vx + (py - ay) * vy) / length2))
                nearest = min(nearest, math.hypot(px - ax - vx * t, py - ay - vy * t))
                if (ay > py) != (by > py) and px < ax + (py - ay) * vx / (by - ay):
                    inside = not inside
            return -nearest if inside else nearest

        xs = [p[0] for p in points]
        ys = [p[1] for p in points]
        self.shape(distance, paint, (min(xs), min(ys), max(xs), max(ys)), opacity)

    # --- output

    def rows(self):
        rows = []
        for y in range(self.height):
            row = []
            for x in range(self.width):
                i = y * self.width + x
                j = i * 3
                row.extend((int(round(min(255, max(0, self.rgb[j])))),
                            int(round(min(255, max(0, self.rgb[j + 1])))),
                            int(round(min(255, max(0, self.rgb[j + 2])))),
                            int(round(255 * min(1.0, self.alpha[i])))))
            rows.append(row)
        return rows

    def save(self, path):
        """Writes PNG, or WebP through ffmpeg when the name ends in .webp."""
        path = Path(path)
        data = png(self.rows(), self.width, self.height)
        if path.suffix != ".webp":
            path.write_bytes(data)
            return
        with tempfile.TemporaryDirectory() as folder:
            source = Path(folder) / "picture.png"
            source.write_bytes(data)
            subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-i", str(source), "-c:v", "libwebp",
                            "-quality", "90", str(path)], check=True)


def linear(start, end, ax, ay, bx, by):
    """A paint that runs from `start` at (ax, ay) to `end` at (bx, by)."""
    vx, vy = bx - ax, by - ay
    length2 = vx * vx + vy * vy or 1e-9

    def paint(x, y):
        t = max(0.0, min(1.0, ((x - ax) * vx + (y - ay) * vy) / length2))
        return mix(start, end, t)

    return paint
