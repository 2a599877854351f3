#!/usr/bin/env python3
"""Draws the program's own command glyphs and the about window's pictures into resources/glyphs.

Every picture is built from a few plain shapes (page, folder, database drum, table, badges) drawn on
a unit square, four times supersampled and averaged down, so each size is drawn, not scaled. Run it
again after changing a drawing; the files are kept in the repository.
"""
import math
import struct
import sys
import zlib
from pathlib import Path

OUT = Path(__file__).resolve().parent.parent / "resources" / "glyphs"
SS = 4  # supersampling factor

# Colours (r, g, b)
INK = (60, 64, 72)
PAPER = (255, 255, 255)
BLUE = (52, 120, 200)
LIGHTBLUE = (150, 195, 240)
GREEN = (46, 160, 67)
RED = (214, 52, 52)
ORANGE = (235, 140, 30)
YELLOW = (245, 200, 70)
BROWN = (150, 100, 60)
GREY = (150, 155, 165)
PURPLE = (130, 80, 180)


class Canvas:
    def __init__(self, w, h, ss=SS):
        self.w, self.h = w, h
        self.ss = ss
        self.W, self.H = w * ss, h * ss
        self.px = [[(0, 0, 0, 0)] * self.W for _ in range(self.H)]

    def _paint(self, inside, box, colour, alpha=255):
        """Paints every subpixel whose centre (in unit coordinates) satisfies inside(x, y)."""
        x0, y0, x1, y1 = box
        sx = self.W
        sy = self.H
        ix0 = max(0, int(math.floor(x0 * sx)) - 1)
        ix1 = min(self.W, int(math.ceil(x1 * sx)) + 1)
        iy0 = max(0, int(math.floor(y0 * sy)) - 1)
        iy1 = min(self.H, int(math.ceil(y1 * sy)) + 1)
        r, g, b = colour
        for iy in range(iy0, iy1):
            y = (iy + 0.5) / sy
            row = self.px[iy]
            for ix in range(ix0, ix1):
                x = (ix + 0.5) / sx
                if inside(x, y):
                    if alpha >= 255:
                        row[ix] = (r, g, b, 255)
                    else:
                        pr, pg, pb, pa = row[ix]
                        a = alpha / 255
                        na = a + pa / 255 * (1 - a)
                        if na <= 0:
                            continue
                        mix = lambda c, p: int((c * a + p * (pa / 255) * (1 - a)) / na)
                        row[ix] = (mix(r, pr), mix(g, pg), mix(b, pb), int(na * 255))

    def rect(self, x0, y0, x1, y1, colour, alpha=255):
        self._paint(lambda x, y: x0 <= x <= x1 and y0 <= y <= y1, (x0, y0, x1, y1), colour, alpha)

    def frame(self, x0, y0, x1, y1, t, colour):
        self.rect(x0, y0, x1, y0 + t, colour)
        self.rect(x0, y1 - t, x1, y1, colour)
        self.rect(x0, y0, x0 + t, y1, colour)
        self.rect(x1 - t, y0, x1, y1, colour)

    def box(self, x0, y0, x1, y1, fill, edge, t=0.07):
        self.rect(x0, y0, x1, y1, edge)
        self.rect(x0 + t, y0 + t, x1 - t, y1 - t, fill)

    def ellipse(self, cx, cy, rx, ry, colour, alpha=255):
        self._paint(lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1,
                    (cx - rx, cy - ry, cx + rx, cy + ry), colour, alpha)

    def ring(self, cx, cy, r, t, colour, gap=None):
        def inside(x, y):
            d = math.hypot(x - cx, y - cy)
            if not (r - t <= d <= r):
                return False
            if gap:
                a = math.degrees(math.atan2(-(y - cy), x - cx)) % 360
                lo, hi = gap
                if lo <= a <= hi:
                    return False
            return True
        self._paint(inside, (cx - r, cy - r, cx + r, cy + r), colour)

    def polygon(self, pts, colour, alpha=255):
        xs = [p[0] for p in pts]
        ys = [p[1] for p in pts]

        def inside(x, y):
            c = False
            j = len(pts) - 1
            for i in range(len(pts)):
                xi, yi = pts[i]
                xj, yj = pts[j]
                if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                    c = not c
                j = i
            return c
        self._paint(inside, (min(xs), min(ys), max(xs), max(ys)), colour, alpha)

    def line(self, x0, y0, x1, y1, t, colour):
        dx, dy = x1 - x0, y1 - y0
        ll = dx * dx + dy * dy or 1e-9

        def inside(x, y):
            u = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / ll))
            return math.hypot(x - (x0 + u * dx), y - (y0 + u * dy)) <= t / 2
        self._paint(inside, (min(x0, x1) - t, min(y0, y1) - t, max(x0, x1) + t, max(y0, y1) + t), colour)

    def gradient(self, x0, y0, x1, y1, c0, c1):
        for iy in range(int(y0 * self.H), int(y1 * self.H)):
            for ix in range(int(x0 * self.W), int(x1 * self.W)):
                u = (ix / self.W - x0) / max(1e-9, x1 - x0)
                v = (iy / self.H - y0) / max(1e-9, y1 - y0)
                f = max(0.0, min(1.0, 0.7 * u + 0.3 * v))
                self.px[iy][ix] = tuple(int(a + (b - a) * f) for a, b in zip(c0, c1)) + (255,)

    def pixels(self):
        out = []
        for y in range(self.h):
            row = bytearray()
            for x in range(self.w):
                acc = [0, 0, 0, 0]
                for sy in range(self.ss):
                    for sx in range(self.ss):
                        r, g, b, a = self.px[y * self.ss + sy][x * self.ss + sx]
                        acc[0] += r * a
                        acc[1] += g * a
                        acc[2] += b * a
                        acc[3] += a
                n = self.ss * self.ss
                a = acc[3]
                if a == 0:
                    row += b"\x00\x00\x00\x00"
                else:
                    row += bytes((acc[0] // a, acc[1] // a, acc[2] // a, a // n))
            out.append(bytes(row))
        return out


def write_png(path, canvas):
    raw = b"".join(b"\x00" + r for r in canvas.pixels())

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", canvas.w, canvas.h, 8, 6, 0, 0, 0)
    path.write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
                     + chunk(b"IEND", b""))


# ---- base shapes (unit square) --------------------------------------------------------------------

def page(c, x0=0.18, y0=0.06, x1=0.82, y1=0.94, lines=True):
    c.polygon([(x0, y0), (x1 - 0.2, y0), (x1, y0 + 0.2), (x1, y1), (x0, y1)], INK)
    c.polygon([(x0 + 0.06, y0 + 0.06), (x1 - 0.23, y0 + 0.06), (x1 - 0.06, y0 + 0.23), (x1 - 0.06, y1 - 0.06),
               (x0 + 0.06, y1 - 0.06)], PAPER)
    if lines:
        for i in range(4):
            y = y0 + 0.33 + i * 0.13
            if y < y1 - 0.1:
                c.rect(x0 + 0.14, y, x1 - 0.14 - (0.12 if i % 2 else 0), y + 0.05, GREY)


def folder(c):
    c.polygon([(0.06, 0.2), (0.38, 0.2), (0.46, 0.3), (0.94, 0.3), (0.94, 0.86), (0.06, 0.86)], BROWN)
    c.polygon([(0.09, 0.26), (0.36, 0.26), (0.44, 0.36), (0.91, 0.36), (0.91, 0.82), (0.09, 0.82)], YELLOW)
    c.polygon([(0.06, 0.86), (0.18, 0.46), (0.98, 0.46), (0.86, 0.86)], (250, 220, 110))


def drum(c, x0=0.14, x1=0.86, y0=0.1, y1=0.9, body=BLUE, top=LIGHTBLUE):
    cx = (x0 + x1) / 2
    rx = (x1 - x0) / 2
    ry = 0.12 * (y1 - y0) / 0.8
    c.ellipse(cx, y1 - ry, rx, ry, body)
    c.rect(x0, y0 + ry, x1, y1 - ry, body)
    for k in (0.36, 0.62):
        yy = y0 + ry + (y1 - y0 - 2 * ry) * k
        c.ring(cx, yy - ry * 0.2, rx * 0.999, 0.02, top, gap=(0, 180))
    c.ellipse(cx, y0 + ry, rx, ry, top)
    c.ellipse(cx, y0 + ry, rx * 0.8, ry * 0.6, (200, 225, 250))


def table(c, x0=0.08, y0=0.16, x1=0.92, y1=0.84, dashed=False):
    c.rect(x0, y0, x1, y1, INK)
    c.rect(x0 + 0.05, y0 + 0.05, x1 - 0.05, y1 - 0.05, PAPER)
    c.rect(x0 + 0.05, y0 + 0.05, x1 - 0.05, y0 + 0.22, BLUE)
    rows = 3
    for i in range(1, rows):
        y = y0 + 0.22 + (y1 - y0 - 0.27) * i / rows
        c.rect(x0 + 0.05, y, x1 - 0.05, y + 0.035, GREY)
    xm = (x0 + x1) / 2
    c.rect(xm - 0.02, y0 + 0.22, xm + 0.02, y1 - 0.05, GREY)
    if dashed:
        for i in range(5):
            x = x0 + 0.08 + i * (x1 - x0 - 0.1) / 5
            c.rect(x, y0, x + 0.07, y0 + 0.05, PAPER)
            c.rect(x, y1 - 0.05, x + 0.07, y1, PAPER)


def eye(c, cx=0.5, cy=0.5, s=1.0):
    c.ellipse(cx, cy, 0.42 * s, 0.26 * s, INK)
    c.ellipse(cx, cy, 0.36 * s, 0.2 * s, PAPER)
    c.ellipse(cx, cy, 0.16 * s, 0.16 * s, BLUE)
    c.ellipse(cx, cy, 0.07 * s, 0.07 * s, INK)


def tab(c):
    # A page of a tabbed window: its own tab joined to the page, a second tab behind it.
    c.box(0.5, 0.1, 0.92, 0.4, (215, 220, 230), INK)
    c.box(0.06, 0.32, 0.94, 0.92, PAPER, INK)
    c.box(0.06, 0.06, 0.52, 0.4, PAPER, INK)
    c.rect(0.13, 0.3, 0.45, 0.4, PAPER)
    c.rect(0.16, 0.16, 0.42, 0.24, BLUE)
    c.rect(0.18, 0.52, 0.82, 0.6, LIGHTBLUE)
    c.rect(0.18, 0.7, 0.66, 0.78, LIGHTBLUE)


def flag(c):
    c.rect(0.2, 0.08, 0.27, 0.94, INK)
    c.polygon([(0.27, 0.1), (0.84, 0.24), (0.27, 0.5)], ORANGE)


def magnifier(c, cx=0.42, cy=0.42, r=0.3):
    c.ellipse(cx, cy, r, r, INK)
    c.ellipse(cx, cy, r - 0.08, r - 0.08, (215, 235, 255))
    c.line(cx + r * 0.7, cy + r * 0.7, 0.9, 0.9, 0.16, INK)


def globe(c):
    c.ellipse(0.5, 0.5, 0.42, 0.42, BLUE)
    c.ring(0.5, 0.5, 0.42, 0.06, (30, 80, 150))
    c.ellipse(0.5, 0.5, 0.18, 0.4, BLUE)
    c.ring(0.5, 0.5, 0.3, 0.05, LIGHTBLUE)
    c.rect(0.47, 0.1, 0.53, 0.9, LIGHTBLUE)
    c.rect(0.1, 0.47, 0.9, 0.53, LIGHTBLUE)


# ---- badges (lower right corner) -------------------------------------------------------------------

def badge_plus(c, colour=GREEN):
    c.ellipse(0.74, 0.74, 0.25, 0.25, PAPER)
    c.ellipse(0.74, 0.74, 0.21, 0.21, colour)
    c.rect(0.63, 0.71, 0.85, 0.77, PAPER)
    c.rect(0.71, 0.63, 0.77, 0.85, PAPER)


def badge_minus(c):
    c.ellipse(0.74, 0.74, 0.25, 0.25, PAPER)
    c.ellipse(0.74, 0.74, 0.21, 0.21, RED)
    c.rect(0.63, 0.71, 0.85, 0.77, PAPER)


def badge_cross(c):
    c.ellipse(0.74, 0.74, 0.25, 0.25, PAPER)
    c.ellipse(0.74, 0.74, 0.21, 0.21, RED)
    c.line(0.65, 0.65, 0.83, 0.83, 0.07, PAPER)
    c.line(0.83, 0.65, 0.65, 0.83, 0.07, PAPER)


def badge_check(c):
    c.ellipse(0.74, 0.74, 0.25, 0.25, PAPER)
    c.ellipse(0.74, 0.74, 0.21, 0.21, GREEN)
    c.line(0.63, 0.75, 0.71, 0.83, 0.07, PAPER)
    c.line(0.71, 0.83, 0.86, 0.65, 0.07, PAPER)


def badge_refresh(c):
    c.ellipse(0.74, 0.74, 0.25, 0.25, PAPER)
    c.ring(0.74, 0.74, 0.2, 0.07, GREEN, gap=(60, 120))
    c.polygon([(0.8, 0.5), (0.92, 0.6), (0.78, 0.66)], GREEN)


def badge_arrow(c, direction=1, colour=BLUE):
    c.ellipse(0.74, 0.74, 0.25, 0.25, PAPER)
    c.ellipse(0.74, 0.74, 0.21, 0.21, colour)
    if direction > 0:
        c.polygon([(0.62, 0.7), (0.74, 0.7), (0.74, 0.62), (0.88, 0.74), (0.74, 0.86), (0.74, 0.78), (0.62, 0.78)],
                  PAPER)
    else:
        c.polygon([(0.86, 0.7), (0.74, 0.7), (0.74, 0.62), (0.6, 0.74), (0.74, 0.86), (0.74, 0.78), (0.86, 0.78)],
                  PAPER)


def badge_down(c):
    c.ellipse(0.74, 0.74, 0.25, 0.25, PAPER)
    c.ellipse(0.74, 0.74, 0.21, 0.21, GREEN)
    c.polygon([(0.7, 0.6), (0.78, 0.6), (0.78, 0.73), (0.86, 0.73), (0.74, 0.88), (0.62, 0.73), (0.7, 0.73)], PAPER)


def badge_pencil(c):
    c.line(0.5, 0.94, 0.92, 0.52, 0.17, INK)
    c.line(0.52, 0.92, 0.9, 0.54, 0.1, ORANGE)
    c.polygon([(0.42, 0.98), (0.46, 0.84), (0.56, 0.94)], INK)


def badge_play(c):
    c.ellipse(0.74, 0.74, 0.25, 0.25, PAPER)
    c.ellipse(0.74, 0.74, 0.21, 0.21, GREEN)
    c.polygon([(0.67, 0.63), (0.87, 0.74), (0.67, 0.85)], PAPER)


# ---- the glyphs ------------------------------------------------------------------------------------

def g_new_db(c):
    drum(c, 0.08, 0.72, 0.06, 0.8)
    badge_plus(c)


def g_open(c):
    folder(c)


def g_close(c):
    drum(c, 0.08, 0.72, 0.06, 0.8)
    badge_cross(c)


def g_close_all(c):
    drum(c, 0.3, 0.9, 0.04, 0.6)
    drum(c, 0.06, 0.66, 0.22, 0.8)
    badge_cross(c)


def g_rename_db(c):
    drum(c, 0.06, 0.7, 0.06, 0.8)
    badge_pencil(c)


def g_load_extension(c):
    c.box(0.1, 0.3, 0.62, 0.82, (170, 120, 220), PURPLE)
    c.ellipse(0.36, 0.28, 0.1, 0.1, PURPLE)
    c.ellipse(0.64, 0.56, 0.1, 0.1, PURPLE)
    badge_plus(c)


def g_exit(c):
    c.box(0.16, 0.08, 0.62, 0.92, (200, 150, 100), BROWN)
    c.ellipse(0.52, 0.52, 0.04, 0.04, INK)
    c.polygon([(0.5, 0.44), (0.72, 0.44), (0.72, 0.3), (0.96, 0.52), (0.72, 0.74), (0.72, 0.6), (0.5, 0.6)], RED)


def g_tree(c):
    c.rect(0.2, 0.2, 0.26, 0.82, GREY)
    for y in (0.46, 0.78):
        c.rect(0.2, y - 0.03, 0.5, y + 0.03, GREY)
    c.box(0.06, 0.06, 0.4, 0.3, LIGHTBLUE, BLUE)
    c.box(0.46, 0.34, 0.9, 0.58, PAPER, INK)
    c.box(0.46, 0.66, 0.9, 0.9, PAPER, INK)


def g_tab(c):
    tab(c)


def g_db_refresh(c):
    drum(c, 0.06, 0.7, 0.06, 0.8)
    badge_refresh(c)


def g_db_check(c):
    drum(c, 0.06, 0.7, 0.06, 0.8)
    badge_check(c)


def g_db_vacuum(c):
    drum(c, 0.06, 0.7, 0.06, 0.8)
    badge_down(c)


def g_reindex_all(c):
    table(c, 0.2, 0.04, 0.96, 0.56)
    table(c, 0.04, 0.2, 0.8, 0.72)
    badge_refresh(c)


def g_apply(c):
    c.line(0.12, 0.52, 0.4, 0.8, 0.18, GREEN)
    c.line(0.4, 0.8, 0.9, 0.2, 0.18, GREEN)


def g_cancel(c):
    c.line(0.18, 0.18, 0.82, 0.82, 0.18, RED)
    c.line(0.82, 0.18, 0.18, 0.82, 0.18, RED)


def g_new_table(c):
    table(c, 0.04, 0.08, 0.8, 0.72)
    badge_plus(c)


def g_new_view(c):
    eye(c, 0.44, 0.4, 1.0)
    badge_plus(c)


def g_new_vtable(c):
    table(c, 0.04, 0.08, 0.8, 0.72, dashed=True)
    badge_plus(c)


def g_rename_table(c):
    table(c, 0.04, 0.08, 0.8, 0.72)
    badge_pencil(c)


def g_reindex_table(c):
    table(c, 0.04, 0.08, 0.8, 0.72)
    badge_refresh(c)


def g_empty_table(c):
    table(c, 0.04, 0.08, 0.8, 0.72)
    badge_minus(c)


def g_delete(c):
    c.line(0.2, 0.2, 0.8, 0.8, 0.2, RED)
    c.line(0.8, 0.2, 0.2, 0.8, 0.2, RED)


def g_copy(c):
    page(c, 0.3, 0.04, 0.92, 0.74, lines=False)
    page(c, 0.08, 0.26, 0.7, 0.96)


def g_paste(c):
    c.box(0.12, 0.14, 0.74, 0.94, (210, 170, 110), BROWN)
    c.box(0.3, 0.06, 0.56, 0.22, GREY, INK, 0.05)
    page(c, 0.42, 0.36, 0.94, 0.96)


def g_clear(c):
    c.polygon([(0.1, 0.66), (0.5, 0.2), (0.9, 0.5), (0.56, 0.9), (0.3, 0.9)], INK)
    c.polygon([(0.17, 0.66), (0.5, 0.28), (0.82, 0.52), (0.53, 0.84), (0.33, 0.84)], (240, 150, 170))
    c.polygon([(0.17, 0.66), (0.33, 0.48), (0.62, 0.72), (0.53, 0.84), (0.33, 0.84)], PAPER)


def g_cut(c):
    c.line(0.3, 0.08, 0.62, 0.6, 0.09, GREY)
    c.line(0.7, 0.08, 0.38, 0.6, 0.09, GREY)
    for cx in (0.3, 0.7):
        c.ring(cx, 0.74, 0.17, 0.07, RED)


def g_select_all(c):
    c.box(0.22, 0.22, 0.78, 0.78, LIGHTBLUE, BLUE, 0.05)
    for i in range(5):
        x = 0.06 + i * 0.2
        for (a, b, w, h) in ((x, 0.06, 0.1, 0.05), (x, 0.89, 0.1, 0.05), (0.06, x, 0.05, 0.1), (0.89, x, 0.05, 0.1)):
            c.rect(a, b, a + w, b + h, INK)


def g_comment(c):
    page(c, lines=False)
    for i, y in enumerate((0.36, 0.52, 0.68)):
        c.rect(0.3, y, 0.38, y + 0.05, GREEN)
        c.rect(0.42, y, 0.5, y + 0.05, GREEN)
        c.rect(0.54, y, 0.7 - 0.06 * i, y + 0.05, GREY)


def g_record_editor(c):
    c.box(0.06, 0.1, 0.94, 0.9, PAPER, INK)
    for y in (0.24, 0.44, 0.64):
        c.rect(0.16, y + 0.03, 0.36, y + 0.09, GREY)
        c.box(0.42, y, 0.84, y + 0.13, PAPER, BLUE, 0.03)


def g_text_editor(c):
    page(c)
    badge_pencil(c)


def g_image_editor(c):
    c.box(0.06, 0.14, 0.94, 0.86, (200, 230, 255), INK)
    c.polygon([(0.12, 0.8), (0.4, 0.42), (0.58, 0.62), (0.7, 0.5), (0.88, 0.8)], GREEN)
    c.ellipse(0.72, 0.32, 0.08, 0.08, YELLOW)


def g_hex_editor(c):
    c.box(0.06, 0.1, 0.94, 0.9, PAPER, INK)
    for row in range(3):
        for col in range(3):
            x = 0.18 + col * 0.24
            y = 0.22 + row * 0.22
            c.rect(x, y, x + 0.07, y + 0.13, BLUE)
            c.rect(x + 0.09, y, x + 0.16, y + 0.13, PURPLE)


def g_set_cells_value(c):
    table(c, 0.04, 0.08, 0.8, 0.72)
    c.rect(0.1, 0.42, 0.4, 0.52, ORANGE)
    badge_pencil(c)


def g_set_cells_null(c):
    table(c, 0.04, 0.08, 0.8, 0.72)
    c.ellipse(0.74, 0.74, 0.25, 0.25, PAPER)
    c.ring(0.74, 0.74, 0.2, 0.06, RED)
    c.line(0.62, 0.86, 0.86, 0.62, 0.06, RED)


def g_select_columns(c):
    for i, col in enumerate((BLUE, LIGHTBLUE, BLUE)):
        x = 0.1 + i * 0.28
        c.box(x, 0.1, x + 0.24, 0.9, col, INK, 0.05)
    c.line(0.3, 0.5, 0.44, 0.64, 0.08, GREEN)
    c.line(0.44, 0.64, 0.7, 0.32, 0.08, GREEN)


def g_random_data(c):
    c.box(0.1, 0.1, 0.9, 0.9, PAPER, INK, 0.06)
    for (x, y) in ((0.3, 0.3), (0.7, 0.3), (0.5, 0.5), (0.3, 0.7), (0.7, 0.7)):
        c.ellipse(x, y, 0.08, 0.08, RED)


def g_format_sql(c):
    page(c, lines=False)
    for i, (indent, width) in enumerate(((0, 0.34), (0.1, 0.3), (0.1, 0.24), (0, 0.3))):
        y = 0.3 + i * 0.14
        c.rect(0.28 + indent, y, 0.28 + indent + width, y + 0.06, BLUE if i % 3 == 0 else GREY)


def g_execute(c):
    c.polygon([(0.2, 0.1), (0.86, 0.5), (0.2, 0.9)], GREEN)
    c.polygon([(0.28, 0.24), (0.72, 0.5), (0.28, 0.76)], (120, 210, 130))


def g_stop(c):
    c.box(0.16, 0.16, 0.84, 0.84, (240, 110, 110), RED)


def g_new_sql_tab(c):
    tab(c)
    badge_plus(c)


def g_close_sql_tab(c):
    tab(c)
    badge_cross(c)


def g_load_sql(c):
    folder(c)
    page(c, 0.46, 0.02, 0.9, 0.56, lines=False)


def g_save_sql(c):
    c.box(0.08, 0.08, 0.92, 0.92, BLUE, (30, 70, 140))
    c.rect(0.26, 0.14, 0.74, 0.42, PAPER)
    c.rect(0.58, 0.18, 0.68, 0.38, INK)
    c.rect(0.22, 0.58, 0.78, 0.92, (220, 225, 235))


def g_find(c):
    magnifier(c)


def g_find_next(c):
    magnifier(c, 0.36, 0.36, 0.26)
    badge_arrow(c, 1)


def g_find_prev(c):
    magnifier(c, 0.36, 0.36, 0.26)
    badge_arrow(c, -1)


def g_replace(c):
    magnifier(c, 0.36, 0.36, 0.26)
    badge_pencil(c)


def g_begin_tr(c):
    drum(c, 0.06, 0.7, 0.06, 0.8)
    badge_play(c)


def g_savepoint(c):
    flag(c)


def g_commit(c):
    drum(c, 0.06, 0.7, 0.06, 0.8)
    badge_check(c)


def g_release_sp(c):
    flag(c)
    badge_check(c)


def g_rollback(c):
    drum(c, 0.06, 0.7, 0.06, 0.8)
    badge_arrow(c, -1, RED)


def g_rollback_sp(c):
    flag(c)
    badge_arrow(c, -1, RED)


def g_options(c):
    for k in range(8):
        a = k * math.pi / 4
        c.line(0.5, 0.5, 0.5 + 0.42 * math.cos(a), 0.5 + 0.42 * math.sin(a), 0.16, GREY)
    c.ellipse(0.5, 0.5, 0.32, 0.32, GREY)
    c.ellipse(0.5, 0.5, 0.13, 0.13, PAPER)


def letter_a(c, x0, y0, x1, y1):
    xm = (x0 + x1) / 2
    t = (x1 - x0) * 0.22
    c.line(x0, y1, xm, y0, t, INK)
    c.line(xm, y0, x1, y1, t, INK)
    c.line(x0 + (xm - x0) * 0.5, (y0 + y1) * 0.5 + 0.08, x1 - (x1 - xm) * 0.5, (y0 + y1) * 0.5 + 0.08, t * 0.8, INK)


def g_font_up(c):
    letter_a(c, 0.06, 0.08, 0.66, 0.82)
    badge_plus(c)


def g_font_down(c):
    letter_a(c, 0.06, 0.08, 0.66, 0.82)
    badge_minus(c)


def g_help_contents(c):
    c.box(0.14, 0.08, 0.86, 0.92, (70, 130, 200), (30, 70, 140))
    c.rect(0.24, 0.08, 0.3, 0.92, (30, 70, 140))
    c.rect(0.4, 0.22, 0.76, 0.3, PAPER)
    c.rect(0.4, 0.36, 0.7, 0.42, LIGHTBLUE)


def g_homepage(c):
    c.polygon([(0.5, 0.08), (0.94, 0.5), (0.06, 0.5)], RED)
    c.box(0.18, 0.46, 0.82, 0.92, PAPER, INK)
    c.rect(0.42, 0.62, 0.58, 0.92, BROWN)


def g_online_help(c):
    globe(c)
    c.ellipse(0.74, 0.74, 0.25, 0.25, PAPER)
    c.ellipse(0.74, 0.74, 0.21, 0.21, ORANGE)
    c.ring(0.74, 0.68, 0.09, 0.05, PAPER, gap=(200, 300))
    c.rect(0.72, 0.72, 0.77, 0.79, PAPER)
    c.rect(0.72, 0.82, 0.77, 0.87, PAPER)


def g_sqlite_home(c):
    globe(c)


def g_feedback(c):
    c.box(0.06, 0.2, 0.94, 0.8, PAPER, INK)
    c.line(0.1, 0.24, 0.5, 0.56, 0.07, INK)
    c.line(0.5, 0.56, 0.9, 0.24, 0.07, INK)


def g_new_version(c):
    globe(c)
    badge_down(c)


def g_about(c):
    c.ellipse(0.5, 0.5, 0.44, 0.44, BLUE)
    c.ellipse(0.5, 0.27, 0.08, 0.08, PAPER)
    c.rect(0.43, 0.41, 0.57, 0.78, PAPER)


def g_reopen(c):
    drum(c, 0.06, 0.7, 0.06, 0.8)
    badge_arrow(c, 1, GREEN)


GLYPHS = {
    "pngFileNew": g_new_db, "pngFileOpen": g_open, "pngFileClose": g_close, "pngFileCloseAll": g_close_all,
    "pngRenameDatabase": g_rename_db, "pngFileLoadExtension": g_load_extension, "pngFileExit": g_exit,
    "pngTree": g_tree, "pngTab": g_tab, "pngDatabaseRefresh": g_db_refresh, "pngDatabaseCheck": g_db_check,
    "pngDatabaseVacuum": g_db_vacuum, "pngReindexAllTables": g_reindex_all, "pngApply": g_apply,
    "pngCancel": g_cancel, "pngNewTable": g_new_table, "pngNewView": g_new_view,
    "pngNewVirtualTable": g_new_vtable, "pngRenameTable": g_rename_table, "pngReindexTable": g_reindex_table,
    "pngEmptyTable": g_empty_table, "pngDeleteItem": g_delete, "pngCopy": g_copy, "pngPaste": g_paste,
    "pngClear": g_clear, "pngCut": g_cut, "pngSelectAll": g_select_all, "pngCommentText": g_comment,
    "pngRecordEditor": g_record_editor, "pngTextEditor": g_text_editor, "pngImageEditor": g_image_editor,
    "pngHexEditor": g_hex_editor, "pngSetCellsToValue": g_set_cells_value, "pngSetCellsToNull": g_set_cells_null,
    "pngSelectColumns": g_select_columns, "pngGenerateRandomData": g_random_data, "pngFormatSQL": g_format_sql,
    "pngExecuteSQL": g_execute, "pngStopQuery": g_stop, "pngNewSQLTab": g_new_sql_tab,
    "pngCloseSQLTab": g_close_sql_tab, "pngLoadSQLScript": g_load_sql, "pngSaveSQLScript": g_save_sql,
    "pngFind": g_find, "pngFindNext": g_find_next, "pngFindPrev": g_find_prev, "pngReplace": g_replace,
    "pngBeginTransaction": g_begin_tr, "pngSavepoint": g_savepoint, "pngCommit": g_commit,
    "pngReleaseSavepoint": g_release_sp, "pngRollback": g_rollback, "pngRollbackToSavepoint": g_rollback_sp,
    "pngToolsOptions": g_options, "pngIncreaseFontSize": g_font_up, "pngDecreaseFontSize": g_font_down,
    "pngHelpContents": g_help_contents, "pngQuenlorHomepage": g_homepage, "pngSQLiteOnlineHelp": g_online_help,
    "pngSQLiteHomepage": g_sqlite_home, "pngSendFeedback": g_feedback, "pngCheckForNewVersion": g_new_version,
    "pngHelpAbout": g_about, "pngDatabaseReopen": g_reopen,
}

SIZES = (16, 24, 32, 48)


# ---- the about window's pictures -------------------------------------------------------------------

def header(c):
    c.gradient(0, 0, 1, 1, (28, 70, 130), (70, 150, 215))
    # a row of drums fading to the right
    for i in range(6):
        x = 0.06 + i * 0.155
        alpha = 200 - i * 30
        cx = x + 0.05
        c.ellipse(cx, 0.7, 0.05, 0.06, (255, 255, 255), alpha)
        c.rect(x, 0.3, x + 0.1, 0.7, (255, 255, 255), alpha)
        c.ellipse(cx, 0.3, 0.05, 0.06, (210, 230, 250), alpha)
    c.rect(0, 0.94, 1, 1, (245, 200, 70))


def logo(c):
    drum(c, 0.16, 0.84, 0.08, 0.92)
    c.polygon([(0.5, 0.42), (0.7, 0.56), (0.5, 0.7), (0.3, 0.56)], (245, 200, 70))


def main(argv):
    only = set(argv[1:])
    OUT.mkdir(parents=True, exist_ok=True)
    for name, draw in GLYPHS.items():
        if only and name not in only:
            continue
        for size in SIZES:
            c = Canvas(size, size)
            draw(c)
            write_png(OUT / f"{name}_{size}.png", c)
    if not only or "about" in only:
        for pct in (100, 125, 150, 175, 200):
            w, h = 420 * pct // 100, 100 * pct // 100
            c = Canvas(w, h, 1)
            header(c)
            write_png(OUT / f"pngHeader_{w}x{h}.png", c)
            s = 128 * pct // 100
            c = Canvas(s, s, 2)
            logo(c)
            write_png(OUT / f"pngLogo_{s}x{s}.png", c)


if __name__ == "__main__":
    main(sys.argv)
