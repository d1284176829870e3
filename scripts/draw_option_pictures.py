#!/usr/bin/env python3
"""Draws the pictures of the export targets and of the slide, infographic and short-video option sheets.

  assets/images/third_{email,reminders,notes,pdf}.webp, assets/images/slide.png   export and publish tiles
  assets/images/static/presentation/banner.png, banner2.png                        config-sheet banners
  assets/images/static/presentation/infographic_example{0,1,2}.png                 infographic examples
  assets/images/static/presentation/slide_example_{0..5}.webp                      slide examples
  assets/images/static/brainrot/{minecraft,subway,sand,slice,soap,ball}.png        short-video backgrounds

Flat shapes only (text is drawn as bars). Usage: draw_option_pictures.py [assets/images]
"""
import math
import random
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from picture_canvas import Canvas, hex_colour as C, linear, mix  # noqa: E402

WHITE = (255, 255, 255)


def text_lines(c, x, y, widths, colour, height=10, gap=20, opacity=1.0):
    for i, w in enumerate(widths):
        c.rect(x, y + i * gap, w, height, colour, radius=height / 2, opacity=opacity)


# --- export and publish tiles (160 x 160, transparent around a rounded square)

def tile(paint):
    c = Canvas(160, 160)
    c.rect(8, 8, 144, 144, paint, radius=34)
    return c


def third_email():
    c = tile(linear(C("5AB8FF"), C("2F6BFF"), 8, 8, 152, 152))
    c.rect(34, 50, 92, 64, WHITE, radius=8)
    blue = C("3D86FF")
    c.polyline([(40, 56), (80, 86), (120, 56)], 6, blue)
    c.line(40, 108, 66, 84, 4, C("A9CBFF"))
    c.line(120, 108, 94, 84, 4, C("A9CBFF"))
    return c


def framed_tile(fill):
    """A light tile with a faint edge, so that it stays apart from a white sheet."""
    c = Canvas(160, 160)
    c.rect(8, 8, 144, 144, C("D9DCE3"), radius=34)
    c.rect(10, 10, 140, 140, fill, radius=32)
    return c


def third_reminders():
    # A tinted tile, so that it stands apart from a white sheet.
    c = tile(linear(C("EEF4FF"), C("D8E6FF"), 8, 8, 152, 152))
    for i, colour in enumerate((C("FF9F0A"), C("0A84FF"), C("30D158"))):
        y = 50 + i * 30
        c.circle(44, y, 11, WHITE)
        c.ring(44, y, 9, 4, colour)
        if i == 0:
            c.circle(44, y, 4.5, colour)
        c.rect(64, y - 5, 60 - i * 12, 10, C("8E9BB5"), radius=5)
    return c


def third_notes():
    c = framed_tile(C("FFFDF4"))
    c.rect(10, 10, 140, 40, C("FFD52E"), radius=32)
    c.rect(10, 34, 140, 16, C("FFD52E"))
    for i in range(4):
        c.rect(28, 68 + i * 18, 104 if i < 3 else 64, 5, C("D5D0BC"), radius=2.5)
    return c


def third_pdf():
    c = tile(linear(C("FF6B5E"), C("E0352B"), 8, 8, 152, 152))
    page = [(48, 32), (96, 32), (116, 52), (116, 128), (48, 128)]
    c.polygon(page, WHITE)
    c.polygon([(96, 32), (116, 52), (96, 52)], C("FFC9C4"))
    for i, w in enumerate((48, 40, 48, 30)):
        c.rect(58, 66 + i * 14, w, 6, C("F2A39C"), radius=3)
    return c


def slide_tile():
    c = tile(linear(C("FFB547"), C("FF7A2F"), 8, 8, 152, 152))
    c.rect(30, 40, 100, 68, WHITE, radius=8)
    for i, (h, colour) in enumerate(((22, C("FFB547")), (36, C("FF8A3D")), (28, C("FFB547")), (46, C("FF6A2B")))):
        c.rect(44 + i * 20, 98 - h, 12, h, colour, radius=3)
    c.line(80, 108, 80, 124, 6, WHITE)
    c.line(64, 126, 96, 126, 6, WHITE)
    return c


# --- config-sheet banners (288 x 192, shown at 72 x 48)

def banner_infographic():
    c = Canvas(288, 192, linear(C("C9B8FF"), C("8F7CF7"), 0, 0, 288, 192))
    c.rect(100, 16, 88, 176, WHITE, radius=10)
    c.rect(112, 30, 64, 10, C("6E5BE8"), radius=5)
    c.circle(132, 70, 16, C("FFB547"))
    c.arc(132, 70, 16, 8, -math.pi / 2, 4.2, C("6E5BE8"))
    text_lines(c, 154, 60, (24, 18), C("C9C3E8"), height=6, gap=12)
    for i, (w, colour) in enumerate(((56, C("6E5BE8")), (40, C("A293F2")), (48, C("FFB547")))):
        c.rect(112, 102 + i * 16, w, 9, colour, radius=4.5)
    text_lines(c, 112, 156, (64, 50, 58), C("D9D4F0"), height=6, gap=10)
    return c


def banner_slides():
    c = Canvas(288, 192, linear(C("B8E0FF"), C("5E9BFF"), 0, 0, 288, 192))
    c.rect(44, 36, 200, 128, C("2B4C9B"), radius=10, opacity=0.25)
    c.rect(36, 28, 200, 128, WHITE, radius=10)
    c.rect(52, 44, 96, 12, C("2B4C9B"), radius=6)
    text_lines(c, 52, 70, (84, 70, 78), C("C2CCE0"), height=7, gap=16)
    for i, h in enumerate((30, 52, 40, 66)):
        c.rect(160 + i * 16, 136 - h, 10, h, C("5E9BFF") if i != 3 else C("FF8A3D"), radius=3)
    return c


# --- infographic examples (1600 x 900)

def infographic_timeline():
    c = Canvas(1600, 900, linear(C("14213D"), C("22335E"), 0, 0, 0, 900))
    c.rect(120, 90, 620, 44, C("F5F7FF"), radius=22)
    c.rect(120, 160, 420, 20, C("7D8BB3"), radius=10)
    c.line(160, 430, 1440, 430, 8, C("3C4F80"))
    colours = [C("FF9F0A"), C("30D158"), C("64D2FF"), C("BF5AF2"), C("FF453A")]
    for i, colour in enumerate(colours):
        x = 200 + i * 300
        c.circle(x, 430, 34, colour)
        c.circle(x, 430, 14, C("14213D"))
        c.rect(x - 120, 500, 240, 260, C("1D2C52"), radius=24)
        c.rect(x - 90, 530, 110, 18, colour, radius=9)
        text_lines(c, x - 90, 580, (180, 150, 170, 120, 160), C("56688F"), height=12, gap=34)
        c.rect(x - 60, 300 - (i % 2) * 40, 120, 18, C("F5F7FF"), radius=9, opacity=0.85)
    return c


def infographic_stats():
    c = Canvas(1600, 900, C("FFF8EE"))
    c.rect(110, 80, 700, 48, C("3A2E2A"), radius=24)
    c.rect(110, 152, 480, 20, C("B9A899"), radius=10)
    rings = [(0.72, C("FF7A45")), (0.45, C("2EB67D")), (0.88, C("4A6CF7"))]
    for i, (share, colour) in enumerate(rings):
        cx = 260 + i * 330
        c.ring(cx, 400, 110, 36, C("F0E4D4"))
        c.arc(cx, 400, 110, 36, -math.pi / 2, 2 * math.pi * share, colour)
        c.rect(cx - 56, 380, 112, 40, colour, radius=12)
        text_lines(c, cx - 100, 560, (200, 160), C("CDBEAE"), height=14, gap=32)
    c.rect(1120, 220, 380, 560, WHITE, radius=28)
    for i, (w, colour) in enumerate(((300, C("FF7A45")), (220, C("2EB67D")), (260, C("4A6CF7")), (160, C("FFC53D")),
                                     (240, C("9B59F7")))):
        y = 270 + i * 96
        c.rect(1160, y, 200, 14, C("D9CCBD"), radius=7)
        c.rect(1160, y + 30, w, 28, colour, radius=14)
    return c


def infographic_process():
    c = Canvas(1600, 900, linear(C("0FB5AE"), C("0A6E8A"), 0, 0, 1600, 900))
    c.rect(120, 90, 760, 48, WHITE, radius=24)
    c.rect(120, 162, 520, 20, C("BFEDEA"), radius=10)
    colours = [C("FFD166"), C("EF476F"), C("06D6A0"), C("F8F9FA")]
    for i, colour in enumerate(colours):
        x = 130 + i * 360
        c.rect(x, 300, 280, 420, WHITE, radius=30, opacity=0.96)
        c.circle(x + 140, 400, 62, colour)
        c.circle(x + 140, 400, 62, C("0A6E8A"), opacity=0.15)
        c.rect(x + 118, 378, 44, 44, WHITE, radius=10)
        c.rect(x + 40, 500, 200, 20, C("0A6E8A"), radius=10)
        text_lines(c, x + 40, 548, (200, 170, 186, 140), C("A8D8D5"), height=12, gap=30)
        if i < 3:
            ax = x + 296
            c.line(ax, 510, ax + 44, 510, 10, WHITE)
            c.polygon([(ax + 40, 490), (ax + 64, 510), (ax + 40, 530)], WHITE)
    return c


# --- slide examples (1200 x 900)

def slide_minimalist():
    c = Canvas(1200, 900, WHITE)
    c.rect(100, 110, 560, 52, C("1C1C1E"), radius=10)
    c.rect(100, 190, 320, 22, C("A0A4AB"), radius=11)
    for i in range(4):
        y = 320 + i * 110
        c.circle(118, y + 14, 12, C("1C1C1E"))
        text_lines(c, 150, y, (560 - i * 60, 380 - i * 30), C("C9CCD1"), height=16, gap=40)
    c.rect(860, 300, 240, 480, C("F2F3F5"), radius=16)
    c.circle(980, 440, 70, C("1C1C1E"))
    text_lines(c, 900, 560, (160, 130, 150), C("C9CCD1"), height=14, gap=34)
    return c


def slide_consulting():
    c = Canvas(1200, 900, WHITE)
    c.rect(0, 0, 1200, 150, C("0B2A5B"))
    c.rect(80, 52, 600, 44, WHITE, radius=8)
    c.line(80, 760, 1120, 760, 4, C("0B2A5B"))
    c.line(80, 260, 80, 760, 4, C("0B2A5B"))
    heights = [180, 260, 220, 340, 300, 420]
    for i, h in enumerate(heights):
        colour = C("2C6FD1") if i < 5 else C("F2A93B")
        c.rect(140 + i * 120, 760 - h, 70, h, colour, radius=4)
    c.rect(880, 260, 240, 440, C("EEF3FB"), radius=8)
    text_lines(c, 910, 300, (180, 150, 170, 120, 170, 140, 160), C("93A9CC"), height=14, gap=50)
    c.rect(80, 810, 300, 16, C("B5BFCE"), radius=8)
    return c


def slide_warmth():
    c = Canvas(1200, 900, C("FBF1E6"))
    c.circle(340, 450, 230, C("F3C9A5"))
    c.circle(340, 450, 160, C("E8956B"))
    c.circle(300, 400, 40, C("FBF1E6"), opacity=0.6)
    c.rect(640, 220, 440, 54, C("7A3E2B"), radius=12)
    c.rect(640, 300, 300, 24, C("C99A82"), radius=12)
    text_lines(c, 640, 400, (440, 400, 420, 360, 300), C("E0C3AE"), height=18, gap=48)
    c.rect(640, 680, 200, 60, C("E8956B"), radius=30)
    return c


def slide_modern():
    c = Canvas(1200, 900, linear(C("1B1B2F"), C("162447"), 0, 0, 1200, 900))
    c.circle(1000, 150, 260, linear(C("E43F5A"), C("7B2FF7"), 740, 0, 1200, 400), opacity=0.85)
    c.rect(100, 140, 420, 56, WHITE, radius=12)
    c.rect(100, 230, 300, 22, C("8D93B5"), radius=11)
    for i in range(3):
        x = 100 + i * 340
        c.rect(x, 420, 300, 340, C("24305E"), radius=24)
        c.rect(x + 36, 460, 150, 70, linear(C("E43F5A"), C("7B2FF7"), x, 460, x + 200, 530), radius=14)
        text_lines(c, x + 36, 580, (220, 180, 200, 150), C("4B5688"), height=14, gap=36)
    return c


def slide_data():
    c = Canvas(1200, 900, C("F7FAFC"))
    c.rect(90, 90, 520, 48, C("203040"), radius=10)
    c.rect(90, 160, 360, 20, C("94A3B8"), radius=10)
    c.rect(90, 250, 1020, 560, WHITE, radius=20)
    for i in range(5):
        c.line(150, 320 + i * 100, 1050, 320 + i * 100, 2, C("E2E8F0"))
    series = [(C("0EA5E9"), [520, 480, 500, 410, 380, 300, 330, 260]),
              (C("F97316"), [680, 640, 600, 620, 560, 540, 470, 450])]
    for colour, ys in series:
        points = [(170 + i * 120, y) for i, y in enumerate(ys)]
        c.polyline(points, 10, colour)
        for x, y in points:
            c.circle(x, y, 12, WHITE)
            c.ring(x, y, 12, 6, colour)
    return c


def slide_narrative():
    c = Canvas(1200, 900, C("F4F1EC"))
    c.rect(0, 0, 420, 900, linear(C("2D6A4F"), C("1B4332"), 0, 0, 420, 900))
    c.circle(210, 330, 110, C("95D5B2"))
    c.polygon([(90, 640), (210, 470), (330, 640)], C("52B788"))
    c.polygon([(160, 640), (270, 520), (380, 640)], C("74C69D"), opacity=0.9)
    # Quotation marks: two filled drops.
    for x in (520, 600):
        c.circle(x, 240, 30, C("2D6A4F"))
        c.polygon([(x - 28, 250), (x + 4, 250), (x - 22, 310)], C("2D6A4F"))
    text_lines(c, 520, 340, (580, 540, 600, 460), C("3C4A42"), height=22, gap=56)
    c.rect(520, 620, 220, 18, C("95A39A"), radius=9)
    return c


# --- short-video backgrounds (240 x 320, shown at 120 x 160)

def bg_minecraft():
    c = Canvas(240, 320, linear(C("8FD3FF"), C("C9ECFF"), 0, 0, 0, 140))
    rnd = random.Random(7)
    c.rect(30, 40, 60, 22, WHITE, radius=4, opacity=0.9)
    c.rect(150, 70, 56, 18, WHITE, radius=4, opacity=0.9)
    block = 24
    heights = [6, 6, 7, 7, 6, 5, 5, 6, 7, 7]
    for col, top in enumerate(heights):
        for row in range(top, 14):
            x, y = col * block, row * block
            if row == top:
                base = C("5DBB46")
            elif row < top + 3:
                base = C("8B5A2B")
            else:
                base = C("7D7D7D")
            shade = rnd.uniform(-18, 18)
            c.rect(x, y, block, block, tuple(max(0, min(255, v + shade)) for v in base))
            if row == top:
                c.rect(x, y + 16, block, 8, C("8B5A2B"))
                for k in range(3):
                    c.rect(x + rnd.randrange(0, 20), y + 14, 4, 6, C("5DBB46"))
    for k in range(8):
        c.rect(rnd.randrange(0, 220), rnd.randrange(230, 310), 6, 6, C("2F2F2F"))
    c.rect(96, 96, 48, 48, C("C98E4A"))
    c.rect(100, 100, 40, 40, C("A66F33"))
    c.line(104, 120, 136, 120, 3, C("C98E4A"))
    return c


def bg_subway():
    c = Canvas(240, 320, linear(C("FFB86B"), C("FFE3B8"), 0, 0, 0, 130))
    vx, vy = 120, 120
    c.polygon([(0, 120), (240, 120), (240, 320), (0, 320)], C("7A6F66"))
    c.polygon([(0, 120), (60, 120), (0, 240)], C("5B4B8A"))
    c.polygon([(240, 120), (180, 120), (240, 240)], C("3E7CB1"))
    for i, frac in enumerate((0.1, 0.22, 0.38, 0.58, 0.84)):
        y = vy + (320 - vy) * frac
        half = 14 + 130 * frac
        c.line(vx - half, y, vx + half, y, 2 + 6 * frac, C("4A3B30"))
    for side in (-1, 1):
        c.line(vx + side * 8, vy, vx + side * 100, 320, 5, C("C9CDD2"))
    c.rect(104, 82, 32, 40, C("D93A3A"), radius=4)
    c.rect(108, 88, 24, 12, C("BFE6FF"), radius=2)
    c.circle(112, 112, 3, C("FFE08A"))
    c.circle(128, 112, 3, C("FFE08A"))
    # The runner: a round head and a body in motion.
    c.circle(150, 220, 12, C("F2C9A0"))
    c.line(150, 234, 146, 270, 14, C("2F80ED"))
    c.line(146, 268, 132, 296, 8, C("333333"))
    c.line(146, 268, 164, 292, 8, C("333333"))
    c.line(150, 244, 170, 256, 7, C("F2C9A0"))
    c.line(150, 244, 132, 254, 7, C("F2C9A0"))
    c.rect(134, 204, 32, 8, C("FF4D6D"), radius=4)
    return c


def bg_sand():
    c = Canvas(240, 320, linear(C("FDF3E7"), C("F7E2CC"), 0, 0, 0, 320))
    layers = [C("F9A8D4"), C("A5B4FC"), C("FDE68A"), C("86EFAC"), C("FDBA74")]
    for i, colour in enumerate(layers):
        c.rect(40, 120 + i * 28, 160, 28, colour)
    # The cut: a slice leaning away from the block.
    c.polygon([(160, 120), (200, 120), (214, 262), (172, 262)], C("000000"), opacity=0.12)
    for i, colour in enumerate(layers):
        y = 120 + i * 28
        c.polygon([(168, y), (200, y), (202 + 2, y + 28), (170 + 2, y + 28)], mix(colour, WHITE, 0.15))
    c.rect(36, 262, 180, 10, C("E7CBA9"), radius=5)
    # The knife.
    c.polygon([(150, 30), (166, 30), (166, 118), (150, 104)], C("D6DBE1"))
    c.line(158, 28, 158, 104, 1.5, WHITE, opacity=0.8)
    c.rect(148, 4, 20, 30, C("3B3B3B"), radius=5)
    for k in range(14):
        c.circle(50 + (k * 37) % 150, 284 + (k * 13) % 24, 2.5, layers[k % 5])
    return c


def bg_slice():
    c = Canvas(240, 320, C("2B2D42"))
    c.rect(20, 150, 200, 140, C("C68B59"), radius=14)
    for k in range(5):
        c.line(30, 170 + k * 26, 210, 168 + k * 26, 2, C("A8703F"), opacity=0.7)
    fruits = [(70, 200, C("FF5C5C"), C("FFD6D6")), (150, 190, C("7BD389"), C("E8FFE0")),
              (110, 252, C("FFB703"), C("FFF1C1"))]
    for x, y, skin, flesh in fruits:
        c.circle(x, y, 28, skin)
        c.circle(x, y, 22, flesh)
        for a in range(6):
            ang = a * math.pi / 3
            c.line(x, y, x + 18 * math.cos(ang), y + 18 * math.sin(ang), 2, skin, opacity=0.6)
    c.polygon([(40, 60), (200, 110), (196, 124), (36, 76)], C("DDE2E8"))
    c.rect(16, 48, 34, 24, C("1D1D1D"), radius=6)
    for k in range(6):
        c.circle(60 + k * 26, 40 + (k % 3) * 10, 3, C("FFE066"), opacity=0.8)
    return c


def bg_soap():
    c = Canvas(240, 320, linear(C("E0F2FE"), C("FCE7F3"), 0, 0, 240, 320))
    c.rect(46, 110, 148, 96, C("C4B5FD"), radius=12)
    c.rect(46, 110, 148, 26, C("DDD6FE"), radius=12)
    c.rect(46, 124, 148, 12, C("DDD6FE"))
    for k in range(1, 4):
        c.line(46 + k * 37, 136, 46 + k * 37, 206, 2, C("A78BFA"), opacity=0.8)
    cubes = [(40, 236, C("F9A8D4")), (92, 250, C("A5F3FC")), (144, 238, C("FDE68A")), (186, 256, C("BBF7D0"))]
    for x, y, colour in cubes:
        c.rect(x, y, 34, 34, colour, radius=6)
        c.rect(x, y, 34, 10, WHITE, radius=6, opacity=0.45)
    for x, y, r in ((60, 60, 14), (180, 52, 10), (150, 84, 7), (90, 86, 6)):
        c.ring(x, y, r, 2, WHITE, opacity=0.9)
        c.circle(x - r / 3, y - r / 3, r / 4, WHITE, opacity=0.8)
    c.polygon([(188, 70), (204, 70), (204, 150), (188, 138)], C("E5E7EB"))
    c.rect(186, 40, 20, 32, C("6B7280"), radius=5)
    return c


def bg_ball():
    c = Canvas(240, 320, linear(C("0F0C29"), C("302B63"), 0, 0, 0, 320))
    c.ring(120, 170, 96, 6, C("F8F8FF"))
    colours = [C("FF006E"), C("FFBE0B"), C("3A86FF"), C("8338EC"), C("06D6A0")]
    for i, colour in enumerate(colours):
        angle = -math.pi / 2 + i * 1.1
        x = 120 + 58 * math.cos(angle)
        y = 170 + 58 * math.sin(angle)
        for t in range(1, 4):
            c.circle(x - 6 * t * math.cos(angle + 1.2), y - 6 * t * math.sin(angle + 1.2), 13 - 2 * t, colour,
                     opacity=0.25)
        c.circle(x, y, 14, colour)
        c.circle(x - 4, y - 4, 4, WHITE, opacity=0.6)
    for k in range(20):
        c.circle((k * 53) % 240, (k * 97) % 320, 1.2, WHITE, opacity=0.7)
    return c


PICTURES = {
    "third_email.webp": third_email,
    "third_reminders.webp": third_reminders,
    "third_notes.webp": third_notes,
    "third_pdf.webp": third_pdf,
    "slide.png": slide_tile,
    "static/presentation/banner.png": banner_infographic,
    "static/presentation/banner2.png": banner_slides,
    "static/presentation/infographic_example0.png": infographic_timeline,
    "static/presentation/infographic_example1.png": infographic_stats,
    "static/presentation/infographic_example2.png": infographic_process,
    "static/presentation/slide_example_0.webp": slide_minimalist,
    "static/presentation/slide_example_1.webp": slide_consulting,
    "static/presentation/slide_example_2.webp": slide_warmth,
    "static/presentation/slide_example_3.webp": slide_modern,
    "static/presentation/slide_example_4.webp": slide_data,
    "static/presentation/slide_example_5.webp": slide_narrative,
    "static/brainrot/minecraft.png": bg_minecraft,
    "static/brainrot/subway.png": bg_subway,
    "static/brainrot/sand.png": bg_sand,
    "static/brainrot/slice.png": bg_slice,
    "static/brainrot/soap.png": bg_soap,
    "static/brainrot/ball.png": bg_ball,
}


def main(out_dir, only=None):
    out = Path(out_dir)
    for name, draw in PICTURES.items():
        if only and only not in name:
            continue
        target = out / name
        target.parent.mkdir(parents=True, exist_ok=True)
        draw().save(target)
        print(target)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "assets/images", sys.argv[2] if len(sys.argv) > 2 else None)
