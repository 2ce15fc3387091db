#!/usr/bin/env python3
"""Generates Velutra's sound effects, pictures and application icon.

Run from the repository root:  python3 scripts/make-resources.py
Writes resources/sounds/*.wav, resources/pictures/*.png,
resources/icons/velutra*.png and resources/translations/fr.txt (the French
texts of src/texts/LocalisationTable.h without their default mark). Standard library only; the output is
deterministic (seeded noise, fixed zlib level), so running it again gives
identical bytes.
"""

import math
import os
import re
import struct
import sys
import wave
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RES = os.path.join(ROOT, "resources")

# ---------------------------------------------------------------------------
# Sounds
# ---------------------------------------------------------------------------

RATE = 44100


class Noise:
    """xorshift32: our own generator so the bytes never depend on the
    interpreter's random module."""

    def __init__(self, seed):
        self.s = seed & 0xFFFFFFFF or 1

    def next(self):
        s = self.s
        s ^= (s << 13) & 0xFFFFFFFF
        s ^= s >> 17
        s ^= (s << 5) & 0xFFFFFFFF
        self.s = s
        return s / 2147483648.0 - 1.0


class Bandpass:
    """RBJ band-pass biquad (constant peak gain) whose centre may move every
    sample, for swept noise."""

    def __init__(self):
        self.x1 = self.x2 = self.y1 = self.y2 = 0.0

    def step(self, x, freq, q):
        w = 2.0 * math.pi * freq / RATE
        alpha = math.sin(w) / (2.0 * q)
        a0 = 1.0 + alpha
        b0, b2 = alpha / a0, -alpha / a0
        a1, a2 = -2.0 * math.cos(w) / a0, (1.0 - alpha) / a0
        y = b0 * x + b2 * self.x2 - a1 * self.y1 - a2 * self.y2
        self.x2, self.x1 = self.x1, x
        self.y2, self.y1 = self.y1, y
        return y


def n_samples(seconds):
    return int(round(seconds * RATE))


def fades(buf, fade_in=0.003, fade_out=0.008):
    """Raised-cosine edges so a sound never starts or stops on a step."""
    n = len(buf)
    a, b = n_samples(fade_in), n_samples(fade_out)
    for i in range(min(a, n)):
        buf[i] *= 0.5 - 0.5 * math.cos(math.pi * i / a)
    for i in range(min(b, n)):
        buf[n - 1 - i] *= 0.5 - 0.5 * math.cos(math.pi * i / b)
    return buf


def tone(seconds, freq_at, harmonics=((1, 1.0),), env=None):
    """A tone whose frequency may glide (freq_at(t)); phase is integrated so
    glides stay smooth."""
    out, phase = [], 0.0
    for i in range(n_samples(seconds)):
        t = i / RATE
        phase += 2.0 * math.pi * freq_at(t) / RATE
        v = sum(a * math.sin(k * phase) for k, a in harmonics)
        out.append(v * (env(t) if env else 1.0))
    return out


def glide(f0, f1, seconds):
    """Exponential glide from f0 to f1 over the given time."""
    return lambda t: f0 * (f1 / f0) ** min(t / seconds, 1.0)


def silence(seconds):
    return [0.0] * n_samples(seconds)


def write_wav(name, buf, peak_db=-6.0):
    m = max(abs(v) for v in buf) or 1.0
    gain = 10.0 ** (peak_db / 20.0) / m
    data = struct.pack("<%dh" % len(buf),
                       *(int(round(max(-1.0, min(1.0, v * gain)) * 32767)) for v in buf))
    path = os.path.join(RES, "sounds", name + ".wav")
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(data)
    return path


def snd_beep3():
    # Three short, slightly bright beeps: a warning that is not an error.
    beep = lambda: fades(tone(0.075, lambda t: 1040.0, ((1, 1.0), (2, 0.18), (3, 0.06))),
                         0.004, 0.010)
    out = []
    for k in range(3):
        out += beep()
        if k < 2:
            out += silence(0.055)
    return out


def snd_bip():
    return fades(tone(0.045, lambda t: 2100.0, ((1, 1.0), (2, 0.1)),
                      lambda t: math.exp(-t / 0.012)), 0.002, 0.008)


def snd_bop():
    return fades(tone(0.22, glide(330.0, 165.0, 0.12), ((1, 1.0), (2, 0.22), (3, 0.05)),
                      lambda t: math.exp(-t / 0.055)), 0.004, 0.03)


def snd_coup_de_freins():
    # A squeal that falls in pitch with a wobble, over scraping band noise.
    dur = 0.78
    noise, bp = Noise(0xB4A2E5), Bandpass()
    out, phase = [], 0.0
    for i in range(n_samples(dur)):
        t = i / RATE
        f = 2500.0 * (850.0 / 2500.0) ** (t / dur) * (1.0 + 0.025 * math.sin(2 * math.pi * 13.0 * t))
        phase += 2.0 * math.pi * f / RATE
        squeal = math.sin(phase) + 0.35 * math.sin(2 * phase) + 0.12 * math.sin(3 * phase)
        grit = bp.step(noise.next(), 1800.0 * (500.0 / 1800.0) ** (t / dur), 1.6)
        shudder = 0.8 + 0.2 * math.sin(2 * math.pi * 27.0 * t)
        env = min(t / 0.03, 1.0) * (1.0 - (t / dur) ** 3)
        out.append(env * (0.55 * squeal * shudder + 1.6 * grit))
    return fades(out, 0.004, 0.06)


def snd_radiobeep():
    # Two-tone "roger" beep; odd harmonics give it a small-speaker edge.
    sq = ((1, 1.0), (3, 0.22), (5, 0.07))
    a = fades(tone(0.085, lambda t: 1250.0, sq), 0.004, 0.006)
    b = fades(tone(0.110, lambda t: 1870.0, sq), 0.004, 0.015)
    return a + silence(0.012) + b


def snd_filecopied():
    # Played for every copied file: a very short, soft tick.
    noise, bp = Noise(0xF11EC0), Bandpass()
    out = []
    for i in range(n_samples(0.045)):
        t = i / RATE
        click = bp.step(noise.next(), 3200.0, 2.5) * math.exp(-t / 0.004)
        body = 0.5 * math.sin(2 * math.pi * 1650.0 * t) * math.exp(-t / 0.009)
        out.append(2.0 * click + body)
    return fades(out, 0.0015, 0.01)


def snd_zoum():
    # Whoosh: noise through a resonant band that sweeps downwards.
    dur = 0.55
    noise, bp1, bp2 = Noise(0x200F), Bandpass(), Bandpass()
    out = []
    for i in range(n_samples(dur)):
        t = i / RATE
        f = 3800.0 * (220.0 / 3800.0) ** (t / dur)
        y = bp2.step(bp1.step(noise.next(), f, 2.2), f, 2.2)
        u = t / dur
        # quick swell, long fade: the sound passes by
        env = math.sin(0.5 * math.pi * u / 0.35) ** 1.5 if u < 0.35 else \
            math.cos(0.5 * math.pi * (u - 0.35) / 0.65) ** 1.2
        out.append(y * env)
    return fades(out, 0.003, 0.02)


def snd_whit():
    return fades(tone(0.095, glide(1150.0, 3100.0, 0.085), ((1, 1.0), (2, 0.12)),
                      lambda t: math.sin(math.pi * min(t / 0.095, 1.0)) ** 0.8), 0.003, 0.012)


SOUNDS = [
    ("Beep3", snd_beep3, -6.0),
    ("Bip", snd_bip, -8.0),
    ("Bop", snd_bop, -6.0),
    ("Coup_de_freins", snd_coup_de_freins, -7.0),
    ("RadioBeep_t", snd_radiobeep, -7.0),
    ("FileCopied_t", snd_filecopied, -12.0),
    ("Zoum", snd_zoum, -6.0),
    ("Whit", snd_whit, -8.0),
]

# ---------------------------------------------------------------------------
# Pictures: a small signed-distance rasteriser
# ---------------------------------------------------------------------------
# A shape is (sdf, bbox): sdf(x, y) is negative inside, in design units;
# bbox is (x0, y0, x1, y1) in design units. The canvas maps design units to
# pixels with a scale factor, so one drawing renders at several sizes.


def hexc(s, a=1.0):
    s = s.lstrip("#")
    return (int(s[0:2], 16) / 255.0, int(s[2:4], 16) / 255.0, int(s[4:6], 16) / 255.0, a)


def circle(cx, cy, r):
    return (lambda x, y: math.hypot(x - cx, y - cy) - r, (cx - r, cy - r, cx + r, cy + r))


def rrect(x0, y0, x1, y1, r):
    cx, cy, hx, hy = (x0 + x1) / 2, (y0 + y1) / 2, (x1 - x0) / 2 - r, (y1 - y0) / 2 - r

    def f(x, y):
        qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
        return math.hypot(max(qx, 0.0), max(qy, 0.0)) + min(max(qx, qy), 0.0) - r
    return (f, (x0, y0, x1, y1))


def segment(ax, ay, bx, by, w):
    """A stroke of width w with round caps."""
    dx, dy = bx - ax, by - ay
    ll = dx * dx + dy * dy or 1e-9
    h = w / 2

    def f(x, y):
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / ll))
        return math.hypot(x - ax - t * dx, y - ay - t * dy) - h
    return (f, (min(ax, bx) - h, min(ay, by) - h, max(ax, bx) + h, max(ay, by) + h))


def polygon(pts):
    n = len(pts)

    def f(x, y):
        d = float("inf")
        inside = False
        for i in range(n):
            ax, ay = pts[i]
            bx, by = pts[i - 1]
            ex, ey = bx - ax, by - ay
            wx, wy = x - ax, y - ay
            t = max(0.0, min(1.0, (wx * ex + wy * ey) / (ex * ex + ey * ey)))
            d = min(d, math.hypot(wx - ex * t, wy - ey * t))
            if (ay > y) != (by > y) and x < ax + (y - ay) * ex / ey:
                inside = not inside
        return -d if inside else d
    xs, ys = [p[0] for p in pts], [p[1] for p in pts]
    return (f, (min(xs), min(ys), max(xs), max(ys)))


def arc(cx, cy, r, a0, a1, w):
    """A stroke of width w along the circle from angle a0 to a1 (degrees,
    increasing clockwise on screen since y points down), flat ends."""
    a0r, a1r = math.radians(a0), math.radians(a1)
    sweep = a1r - a0r
    h = w / 2

    def f(x, y):
        ang = math.atan2(y - cy, x - cx)
        rel = (ang - a0r) % (2 * math.pi)
        radial = abs(math.hypot(x - cx, y - cy) - r) - h
        if rel <= sweep:
            return radial
        # outside the sweep: distance to the nearer flat end
        best = float("inf")
        for a in (a0r, a1r):
            ux, uy = math.cos(a), math.sin(a)       # along the radius
            px, py = x - cx, y - cy
            along = px * ux + py * uy
            across = abs(-px * uy + py * ux)
            dr = max(abs(along - r) - h, 0.0)
            best = min(best, math.hypot(dr, across))
        return max(best, radial)
    R = r + h
    return (f, (cx - R, cy - R, cx + R, cy + R))


def union(*shapes):
    fs = [s[0] for s in shapes]
    bb = (min(s[1][0] for s in shapes), min(s[1][1] for s in shapes),
          max(s[1][2] for s in shapes), max(s[1][3] for s in shapes))
    return (lambda x, y: min(f(x, y) for f in fs), bb)


def subtract(a, b):
    fa, fb = a[0], b[0]
    return (lambda x, y: max(fa(x, y), -fb(x, y)), a[1])


def inset(s, d):
    """The shape shrunk by d (negative d grows it)."""
    f, (x0, y0, x1, y1) = s
    return (lambda x, y: f(x, y) + d, (x0 + d, y0 + d, x1 - d, y1 - d))


def vgrad(y0, c0, y1, c1):
    def col(x, y):
        t = max(0.0, min(1.0, (y - y0) / (y1 - y0)))
        return tuple(a + (b - a) * t for a, b in zip(c0, c1))
    return col


class Canvas:
    SS = 4  # 4x4 supersampling at the edges

    def __init__(self, w, h, scale=1.0):
        self.w, self.h, self.scale = w, h, scale
        self.px = [0.0] * (w * h * 4)  # premultiplied RGBA

    def fill(self, shape, color):
        f, (bx0, by0, bx1, by1) = shape
        s = self.scale
        x0, y0 = max(0, int(math.floor(bx0 * s)) - 1), max(0, int(math.floor(by0 * s)) - 1)
        x1, y1 = min(self.w, int(math.ceil(bx1 * s)) + 1), min(self.h, int(math.ceil(by1 * s)) + 1)
        n = self.SS
        offs = [(i + 0.5) / n - 0.5 for i in range(n)]
        px = self.px
        for py in range(y0, y1):
            for pxl in range(x0, x1):
                cx, cy = (pxl + 0.5) / s, (py + 0.5) / s
                d = f(cx, cy) * s
                if d >= 0.75:
                    continue
                if d <= -0.75:
                    cov = 1.0
                else:
                    hit = 0
                    for oy in offs:
                        for ox in offs:
                            if f(cx + ox / s, cy + oy / s) <= 0.0:
                                hit += 1
                    if not hit:
                        continue
                    cov = hit / (n * n)
                r, g, b, a = color(cx, cy) if callable(color) else color
                a *= cov
                i = (py * self.w + pxl) * 4
                k = 1.0 - a
                px[i] = r * a + px[i] * k
                px[i + 1] = g * a + px[i + 1] * k
                px[i + 2] = b * a + px[i + 2] * k
                px[i + 3] = a + px[i + 3] * k

    def fill_rim(self, shape, color, rim, rim_w):
        """Filled shape with a rim of rim_w design units just inside its edge."""
        self.fill(shape, rim)
        self.fill(inset(shape, rim_w), color)

    def png(self, path):
        raw = bytearray()
        for y in range(self.h):
            raw.append(0)
            for x in range(self.w):
                i = (y * self.w + x) * 4
                a = self.px[i + 3]
                if a <= 1e-6:
                    raw += b"\0\0\0\0"
                    continue
                raw += bytes(max(0, min(255, int(round(self.px[i + c] / a * 255)))) for c in range(3))
                raw.append(max(0, min(255, int(round(a * 255)))))

        def chunk(tag, data):
            c = struct.pack(">I", len(data)) + tag + data
            return c + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)
        ihdr = struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0)
        data = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr)
                + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))
        with open(path, "wb") as fh:
            fh.write(data)
        return path


# --- building blocks -------------------------------------------------------

BLUE_TOP, BLUE_BOT, BLUE_RIM = hexc("#7CC0F5"), hexc("#3F8FDC"), hexc("#2A68AD")
BACK, BACK_RIM = hexc("#3478C2"), hexc("#24578F")
GREEN, GREEN_RIM = hexc("#3DBE6A"), hexc("#23864A")
ORANGE = hexc("#EE7A22")
RED = hexc("#E0403A")
WHITE = hexc("#FFFFFF")
PAPER, PAPER_RIM = hexc("#FAFAF7"), hexc("#9AA3AD")


def folder(c, x, y, w, h, docs=(), rim=3.0, top=BLUE_TOP, bot=BLUE_BOT, edge=BLUE_RIM,
           back=BACK, back_edge=BACK_RIM):
    """A folder whose front panel leans on its back; docs are (x-offset,
    colour of a cross or None) for sheets peeking out between them."""
    r = h * 0.09
    tab = rrect(x, y, x + w * 0.42, y + h * 0.3, r)
    body = rrect(x, y + h * 0.13, x + w, y + h, r)
    c.fill_rim(union(tab, body), back, back_edge, rim)
    for dx, cross in docs:
        sx0, sy0 = x + dx, y - h * 0.02
        sheet = rrect(sx0, sy0, sx0 + w * 0.34, sy0 + h * 0.5, rim * 1.2)
        c.fill_rim(sheet, PAPER, PAPER_RIM, rim * 0.7)
        for k in range(3):
            ly = sy0 + h * (0.12 + 0.07 * k)
            c.fill(segment(sx0 + w * 0.06, ly, sx0 + w * (0.27 if k < 2 else 0.19), ly, rim * 0.9),
                   hexc("#B9C2CC"))
        if cross:
            cx0, cy0, cx1, cy1 = sx0 + w * 0.07, sy0 + h * 0.07, sx0 + w * 0.27, sy0 + h * 0.29
            c.fill(segment(cx0, cy0, cx1, cy1, rim * 2.0), cross)
            c.fill(segment(cx1, cy0, cx0, cy1, rim * 2.0), cross)
    front = rrect(x, y + h * 0.34, x + w, y + h, r)
    c.fill_rim(front, vgrad(y + h * 0.34, top, y + h, bot), edge, rim)


def arrow(c, ax, ay, bx, by, w, head, color):
    """Shaft from a to b with a triangular head whose tip is at b."""
    dx, dy = bx - ax, by - ay
    L = math.hypot(dx, dy)
    ux, uy = dx / L, dy / L
    nx, ny = -uy, ux
    hb_x, hb_y = bx - ux * head, by - uy * head
    c.fill(union(segment(ax, ay, hb_x + ux * w * 0.5, hb_y + uy * w * 0.5, w),
                 polygon([(bx, by), (hb_x + nx * head * 0.62, hb_y + ny * head * 0.62),
                          (hb_x - nx * head * 0.62, hb_y - ny * head * 0.62)])), color)


def badge(c, cx, cy, r, fill, edge, mark):
    c.fill_rim(circle(cx, cy, r), fill, edge, r * 0.12)
    w = r * 0.26
    if mark == "+":
        c.fill(union(segment(cx - r * 0.5, cy, cx + r * 0.5, cy, w),
                     segment(cx, cy - r * 0.5, cx, cy + r * 0.5, w)), WHITE)
    elif mark == "=":
        c.fill(union(segment(cx - r * 0.48, cy - r * 0.24, cx + r * 0.48, cy - r * 0.24, w),
                     segment(cx - r * 0.48, cy + r * 0.24, cx + r * 0.48, cy + r * 0.24, w)), WHITE)


# --- the pictures ----------------------------------------------------------

def pic_dot(main):
    # The 12x12 state dot, drawn at 24x24.
    c = Canvas(24, 24)
    rim = tuple(v * 0.7 for v in main[:3]) + (1.0,)
    c.fill(circle(12, 12, 10.5), rim)
    light = tuple(min(1.0, v + (1 - v) * 0.35) for v in main[:3]) + (1.0,)
    c.fill(circle(12, 12, 9.0), vgrad(3.0, light, 21.0, main))
    c.fill(circle(10.0, 8.5, 3.2), (1.0, 1.0, 1.0, 0.28))
    return c


def pic_mode(mode):
    # Source folder on top, target below, the mode's arrows between them;
    # drawn at 180x420 for a 90x210 canvas.
    c = Canvas(180, 420)
    fx, fw, fh = 14, 152, 118
    src_y, dst_y = 16, 286
    folder(c, fx, src_y, fw, fh, docs=((fw * 0.5, None),))
    if mode == 0:
        folder(c, fx, dst_y, fw, fh, docs=((fw * 0.5, None),))
        arrow(c, 62, 157, 62, 272, 14, 32, GREEN)
        arrow(c, 118, 265, 118, 150, 14, 32, GREEN)
    elif mode == 1:
        folder(c, fx, dst_y, fw, fh, docs=((fw * 0.14, None), (fw * 0.54, None)))
        arrow(c, 90, 148, 90, 274, 18, 38, GREEN)
        badge(c, 138, dst_y + fh - 20, 24, GREEN, GREEN_RIM, "+")
    else:
        folder(c, fx, dst_y, fw, fh, docs=((fw * 0.14, RED), (fw * 0.54, None)))
        arrow(c, 90, 146, 90, 276, 28, 46, ORANGE)
        badge(c, 138, dst_y + fh - 20, 24, ORANGE, hexc("#B85510"), "=")
    return c


def draw_icon(c):
    """The application icon in a 256-unit design space."""
    # back folder, slightly darker and higher-left
    folder(c, 16, 22, 170, 140, rim=4.0, top=hexc("#5FA9E8"), bot=hexc("#2F78C4"),
           edge=hexc("#215A98"), back=hexc("#2A67A8"), back_edge=hexc("#1B4777"))
    # front folder, lower-right, teal so the two read as a pair
    folder(c, 70, 86, 170, 140, rim=4.0, top=hexc("#6EDBC4"), bot=hexc("#1FA58E"),
           edge=hexc("#14776A"), back=hexc("#1A8C7B"), back_edge=hexc("#0F6357"))
    # circular sync arrows on the front folder's face
    cx, cy, r, w = 155, 164, 34, 12
    shadow = (0.0, 0.2, 0.2, 0.35)
    for a0, a1 in ((200, 330), (20, 150)):
        for col, off in ((shadow, 2.5), (WHITE, 0.0)):
            c.fill(arc(cx + off, cy + off, r, a0, a1, w), col)
            # head at the end of the sweep, pointing along the circle
            e = math.radians(a1)
            tx, ty = math.cos(e), math.sin(e)         # radial
            vx, vy = -ty, tx                           # tangent (clockwise)
            px, py = cx + off + r * tx, cy + off + r * ty
            hw, hl = 15.0, 17.0
            c.fill(polygon([(px + vx * hl, py + vy * hl),
                            (px + tx * hw - vx * 2, py + ty * hw - vy * 2),
                            (px - tx * hw - vx * 2, py - ty * hw - vy * 2)]), col)


def pic_icon(size):
    c = Canvas(size, size, size / 256.0)
    draw_icon(c)
    return c


PICTURES = [
    ("PtitPointGris", lambda: pic_dot(hexc("#9A9DA3"))),
    ("PtitPointVert", lambda: pic_dot(hexc("#34B25A"))),
    ("PtitPointJaune", lambda: pic_dot(hexc("#F1C21B"))),
    ("Mode0img", lambda: pic_mode(0)),
    ("Mode1img", lambda: pic_mode(1)),
    ("Mode2img", lambda: pic_mode(2)),
    ("IconApp_128", lambda: pic_icon(128)),
    ("IconApp_128@2x", lambda: pic_icon(256)),
]

# ---------------------------------------------------------------------------
# French translation
# ---------------------------------------------------------------------------

TABLE = os.path.join(ROOT, "src", "texts", "LocalisationTable.h")
DEFAULT_MARK = "\u2021"

FR_HEADER = """# French texts of Velutra: the program's French defaults without their leading
# default mark, otherwise byte for byte. Generated by scripts/make-resources.py from
# src/texts/LocalisationTable.h: edit the table, not this file.
#
# Format: as en.txt (UTF-8, one "key<TAB>text" per line, escapes \\n \\r \\t \\\\).
"""


def french_texts():
    """(name, text) of every entry of the text table, in table order; the C
    escapes of the table (\\n, \\r, \\t) are the file's escapes too."""
    with open(TABLE, encoding="utf-8") as f:
        src = f.read()
    body = src[src.index("#define LOCALISATION_TEXTS"):]
    body = re.sub(r"/\*.*?\*/", "", body, flags=re.S)
    entries = re.findall(r'X\((\w+),\s*\\?\s*((?:"(?:[^"\\]|\\.)*"\s*\\?\s*)+)\)', body)
    if len(entries) != src.count("    X("):
        raise SystemExit("LocalisationTable.h: an entry could not be read")
    return [(name, "".join(re.findall(r'"((?:[^"\\]|\\.)*)"', literals))) for name, literals in entries]


def write_french():
    path = os.path.join(RES, "translations", "fr.txt")
    lines = [FR_HEADER]
    for name, text in french_texts():
        if text.startswith(DEFAULT_MARK):
            text = text[len(DEFAULT_MARK):]
        lines.append("Localisation.%s\t%s\n" % (name, text))
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write("".join(lines))
    return path


# The desktop's icon theme sizes; velutra.png is the 256 px one.
ICONS = [("velutra", 256), ("velutra-128", 128), ("velutra-64", 64), ("velutra-48", 48), ("velutra-32", 32),
         ("velutra-24", 24), ("velutra-22", 22), ("velutra-16", 16)]


def main(argv):
    only = set(argv[1:])
    for sub in ("sounds", "pictures", "icons", "translations"):
        os.makedirs(os.path.join(RES, sub), exist_ok=True)
    written = []
    for name, make, peak in SOUNDS:
        if not only or name in only:
            written.append(write_wav(name, make(), peak))
    for name, make in PICTURES:
        if not only or name in only:
            written.append(make().png(os.path.join(RES, "pictures", name + ".png")))
    for name, size in ICONS:
        if not only or name in only:
            written.append(pic_icon(size).png(os.path.join(RES, "icons", name + ".png")))
    if not only or "fr" in only:
        written.append(write_french())
    for p in written:
        print("%-48s %7d" % (os.path.relpath(p, ROOT), os.path.getsize(p)))


if __name__ == "__main__":
    main(sys.argv)
