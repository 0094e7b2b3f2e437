"""Drawing helpers shared by every picture: a cairo canvas, colours, smooth shapes and text.

Shapes are drawn with cairo (anti-aliased vector paths); text is set with PIL in the game's own
font, HanaMinA, and composited onto the canvas, so the pictures use the same letters the game
draws its labels with.
"""

import math
import random
from functools import lru_cache
from pathlib import Path

import cairo
import numpy as np
from PIL import Image, ImageDraw, ImageFont

FONT_PATH = Path("/usr/share/fonts/truetype/hanazono/HanaMinA.ttf")

# The palette. Every picture takes its colours from here.
INK = "#3b2b4f"        # outlines
INK_SOFT = "#5a4a72"
NAVY = "#1c2556"
NAVY2 = "#2b3a7a"
INDIGO = "#3a4da0"
TEAL = "#35bfb4"
TEAL_D = "#1d8c88"
AQUA = "#8fe7ef"
AQUA_L = "#d4f7fa"
MOON = "#fff0bd"
CREAM = "#fff8e7"
SAND = "#f2d8a2"
SAND_D = "#d9b574"
CORAL = "#ff7b7b"
CORAL_D = "#d7505d"
PINK = "#ffb5c8"
PINK_L = "#ffe1ea"
LEAF = "#79c46a"
LEAF_D = "#4a9448"
LAV = "#b9a4f2"
LAV_D = "#7f67cc"
SUN = "#ffb14a"
SUN_D = "#e0761d"
GOLD = "#ffd45c"
GOLD_D = "#d49a1f"
RED = "#ee5350"
SKY = "#9fd6ff"
SKY_D = "#5aa6e6"
WHITE = "#ffffff"
BROWN = "#a8683a"
BROWN_D = "#7a4424"


def rgba(color, alpha=None):
    """A colour as an (r, g, b, a) tuple of floats; accepts "#rrggbb", "#rrggbbaa" or a tuple."""
    if isinstance(color, tuple):
        if len(color) == 3:
            r, g, b = color
            a = 1.0
        else:
            r, g, b, a = color
        if max(r, g, b) > 1.0:
            r, g, b = r / 255.0, g / 255.0, b / 255.0
    else:
        h = color.lstrip("#")
        r, g, b = (int(h[i:i + 2], 16) / 255.0 for i in (0, 2, 4))
        a = int(h[6:8], 16) / 255.0 if len(h) == 8 else 1.0
    if alpha is not None:
        a = alpha
    return (r, g, b, a)


def mix(c1, c2, t):
    a, b = rgba(c1), rgba(c2)
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(4))


def lighter(c, t=0.35):
    return mix(c, WHITE, t)


def darker(c, t=0.25):
    return mix(c, "#000000", t)


class Canvas:
    """A transparent ARGB picture with a cairo context."""

    def __init__(self, w, h, background=None):
        self.w, self.h = int(w), int(h)
        self.surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, self.w, self.h)
        self.ctx = cairo.Context(self.surface)
        self.ctx.set_line_join(cairo.LINE_JOIN_ROUND)
        self.ctx.set_line_cap(cairo.LINE_CAP_ROUND)
        if background is not None:
            self.ctx.set_source_rgba(*rgba(background))
            self.ctx.paint()

    def to_pil(self) -> Image.Image:
        self.surface.flush()
        buf = np.frombuffer(self.surface.get_data(), np.uint8).reshape(self.h, self.surface.get_stride() // 4, 4)
        buf = buf[:, :self.w, :].astype(np.float32)
        b, g, r, a = buf[..., 0], buf[..., 1], buf[..., 2], buf[..., 3]
        safe = np.where(a > 0, a, 1.0)
        out = np.zeros((self.h, self.w, 4), np.uint8)
        out[..., 0] = np.clip(np.round(r * 255.0 / safe), 0, 255)
        out[..., 1] = np.clip(np.round(g * 255.0 / safe), 0, 255)
        out[..., 2] = np.clip(np.round(b * 255.0 / safe), 0, 255)
        out[..., 3] = a.astype(np.uint8)
        out[a == 0, :3] = 0
        return Image.fromarray(out, "RGBA")

    def paste_pil(self, img: Image.Image, x, y, alpha=1.0):
        """Composites a PIL RGBA image with its top-left corner at (x, y)."""
        surf = pil_to_surface(img)
        self.ctx.save()
        self.ctx.set_source_surface(surf, x, y)
        self.ctx.paint_with_alpha(alpha)
        self.ctx.restore()

    def draw_canvas(self, other: "Canvas", x=0, y=0, scale=1.0, alpha=1.0, flip=False):
        ctx = self.ctx
        ctx.save()
        ctx.translate(x, y)
        if flip:
            ctx.translate(other.w * scale, 0)
            ctx.scale(-scale, scale)
        else:
            ctx.scale(scale, scale)
        ctx.set_source_surface(other.surface, 0, 0)
        ctx.get_source().set_filter(cairo.FILTER_BEST)
        ctx.paint_with_alpha(alpha)
        ctx.restore()
        if _TEXT_LOG is not None and not flip:
            # the other picture's words are now this one's, moved and scaled with it
            for t in [t for t in _TEXT_LOG if t["canvas"] is other]:
                g = t["glyphs"]
                if scale != 1.0:
                    g = g.resize((max(1, round(g.width * scale)), max(1, round(g.height * scale))),
                                 Image.LANCZOS)
                _TEXT_LOG.append(dict(t, canvas=self, x=round(x + t["x"] * scale),
                                      y=round(y + t["y"] * scale), glyphs=g))


def pil_to_surface(img: Image.Image) -> cairo.ImageSurface:
    img = img.convert("RGBA")
    arr = np.asarray(img).astype(np.float32)
    a = arr[..., 3:4] / 255.0
    pre = np.empty_like(arr)
    pre[..., 0] = arr[..., 2] * a[..., 0]
    pre[..., 1] = arr[..., 1] * a[..., 0]
    pre[..., 2] = arr[..., 0] * a[..., 0]
    pre[..., 3] = arr[..., 3]
    data = np.ascontiguousarray(np.round(pre).astype(np.uint8))
    h, w = data.shape[:2]
    stride = cairo.ImageSurface.format_stride_for_width(cairo.FORMAT_ARGB32, w)
    if stride != w * 4:
        padded = np.zeros((h, stride // 4, 4), np.uint8)
        padded[:, :w] = data
        data = padded
    return cairo.ImageSurface.create_for_data(bytearray(data.tobytes()), cairo.FORMAT_ARGB32, w, h, stride)


# ---------------------------------------------------------------- paths


def ellipse(ctx, cx, cy, rx, ry, angle=0.0):
    ctx.save()
    ctx.translate(cx, cy)
    ctx.rotate(angle)
    ctx.scale(max(rx, 0.01), max(ry, 0.01))
    ctx.new_sub_path()
    ctx.arc(0, 0, 1, 0, 2 * math.pi)
    ctx.close_path()
    ctx.restore()


def circle(ctx, cx, cy, r):
    ctx.new_sub_path()
    ctx.arc(cx, cy, r, 0, 2 * math.pi)
    ctx.close_path()


def rounded_rect(ctx, x, y, w, h, r):
    r = min(r, w / 2, h / 2)
    ctx.new_sub_path()
    ctx.arc(x + w - r, y + r, r, -math.pi / 2, 0)
    ctx.arc(x + w - r, y + h - r, r, 0, math.pi / 2)
    ctx.arc(x + r, y + h - r, r, math.pi / 2, math.pi)
    ctx.arc(x + r, y + r, r, math.pi, 3 * math.pi / 2)
    ctx.close_path()


def smooth_closed(ctx, pts, tension=1.0):
    """A closed Catmull-Rom curve through the points."""
    n = len(pts)
    ctx.move_to(*pts[0])
    for i in range(n):
        p0, p1, p2, p3 = pts[(i - 1) % n], pts[i], pts[(i + 1) % n], pts[(i + 2) % n]
        c1 = (p1[0] + (p2[0] - p0[0]) / 6 * tension, p1[1] + (p2[1] - p0[1]) / 6 * tension)
        c2 = (p2[0] - (p3[0] - p1[0]) / 6 * tension, p2[1] - (p3[1] - p1[1]) / 6 * tension)
        ctx.curve_to(c1[0], c1[1], c2[0], c2[1], p2[0], p2[1])
    ctx.close_path()


def smooth_open(ctx, pts, tension=1.0):
    n = len(pts)
    ctx.move_to(*pts[0])
    for i in range(n - 1):
        p0 = pts[max(i - 1, 0)]
        p1, p2 = pts[i], pts[i + 1]
        p3 = pts[min(i + 2, n - 1)]
        c1 = (p1[0] + (p2[0] - p0[0]) / 6 * tension, p1[1] + (p2[1] - p0[1]) / 6 * tension)
        c2 = (p2[0] - (p3[0] - p1[0]) / 6 * tension, p2[1] - (p3[1] - p1[1]) / 6 * tension)
        ctx.curve_to(c1[0], c1[1], c2[0], c2[1], p2[0], p2[1])


def star_path(ctx, cx, cy, r_out, r_in, points=5, rot=-math.pi / 2, round_=0.0):
    pts = []
    for i in range(points * 2):
        r = r_out if i % 2 == 0 else r_in
        a = rot + i * math.pi / points
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    if round_ > 0:
        smooth_closed(ctx, pts, tension=round_)
    else:
        ctx.move_to(*pts[0])
        for p in pts[1:]:
            ctx.line_to(*p)
        ctx.close_path()


def heart_path(ctx, cx, cy, s):
    ctx.move_to(cx, cy + s * 0.9)
    ctx.curve_to(cx - s * 1.3, cy + s * 0.1, cx - s * 0.9, cy - s * 1.0, cx, cy - s * 0.35)
    ctx.curve_to(cx + s * 0.9, cy - s * 1.0, cx + s * 1.3, cy + s * 0.1, cx, cy + s * 0.9)
    ctx.close_path()


def bumpy_circle(ctx, cx, cy, r, bumps=10, depth=0.12, phase=0.0):
    pts = []
    steps = bumps * 8
    for i in range(steps):
        a = phase + 2 * math.pi * i / steps
        rr = r * (1 + depth * abs(math.sin(bumps * a / 2)) - depth * 0.5)
        pts.append((cx + rr * math.cos(a), cy + rr * math.sin(a)))
    smooth_closed(ctx, pts)


# ---------------------------------------------------------------- paint


def fill(ctx, color, preserve=False):
    ctx.set_source_rgba(*rgba(color))
    ctx.fill_preserve() if preserve else ctx.fill()


def stroke(ctx, color, width, preserve=False):
    ctx.set_source_rgba(*rgba(color))
    ctx.set_line_width(width)
    ctx.stroke_preserve() if preserve else ctx.stroke()


def linear(x0, y0, x1, y1, stops):
    g = cairo.LinearGradient(x0, y0, x1, y1)
    for off, col in stops:
        g.add_color_stop_rgba(off, *rgba(col))
    return g


def radial(cx, cy, r, stops, fx=None, fy=None, r0=0.0):
    g = cairo.RadialGradient(cx if fx is None else fx, cy if fy is None else fy, r0, cx, cy, r)
    for off, col in stops:
        g.add_color_stop_rgba(off, *rgba(col))
    return g


def fill_source(ctx, source, preserve=False):
    ctx.set_source(source)
    ctx.fill_preserve() if preserve else ctx.fill()


def shaded(ctx, path_fn, base, bbox, outline=INK, width=5.0, light=0.45, dark=0.18, gloss=True):
    """Fills the path with a soft top-left light, outlines it, and adds a gloss spot.

    bbox is (x, y, w, h) of the shape, used to place the gradient."""
    x, y, w, h = bbox
    path_fn(ctx)
    g = radial(x + w * 0.38, y + h * 0.32, max(w, h) * 0.78,
               [(0.0, lighter(base, light)), (0.55, rgba(base)), (1.0, darker(base, dark))])
    fill_source(ctx, g, preserve=True)
    if outline:
        stroke(ctx, outline, width)
    else:
        ctx.new_path()
    if gloss:
        ctx.save()
        path_fn(ctx)
        ctx.clip()
        ellipse(ctx, x + w * 0.32, y + h * 0.22, w * 0.16, h * 0.09, -0.5)
        fill(ctx, (1, 1, 1, 0.55))
        ctx.restore()


def glow(ctx, cx, cy, r, color, alpha=0.6):
    ctx.save()
    circle(ctx, cx, cy, r)
    fill_source(ctx, radial(cx, cy, r, [(0, rgba(color, alpha)), (0.5, rgba(color, alpha * 0.35)), (1, rgba(color, 0))]))
    ctx.restore()


def sparkle(ctx, cx, cy, r, color=WHITE, alpha=1.0):
    """A four-pointed twinkle."""
    ctx.save()
    ctx.move_to(cx, cy - r)
    ctx.curve_to(cx + r * 0.12, cy - r * 0.12, cx + r * 0.12, cy - r * 0.12, cx + r, cy)
    ctx.curve_to(cx + r * 0.12, cy + r * 0.12, cx + r * 0.12, cy + r * 0.12, cx, cy + r)
    ctx.curve_to(cx - r * 0.12, cy + r * 0.12, cx - r * 0.12, cy + r * 0.12, cx - r, cy)
    ctx.curve_to(cx - r * 0.12, cy - r * 0.12, cx - r * 0.12, cy - r * 0.12, cx, cy - r)
    ctx.close_path()
    fill(ctx, rgba(color, alpha))
    ctx.restore()


def soft_shadow(ctx, cx, cy, rx, ry, alpha=0.22):
    ctx.save()
    ctx.translate(cx, cy)
    ctx.scale(rx, ry)
    circle(ctx, 0, 0, 1)
    ctx.restore()
    fill_source(ctx, radial(cx, cy, rx, [(0, (0.1, 0.05, 0.2, alpha)), (1, (0.1, 0.05, 0.2, 0))]))


# ---------------------------------------------------------------- text


@lru_cache(maxsize=64)
def font(size):
    return ImageFont.truetype(str(FONT_PATH), int(size))


# While a list is set here (by `recording_texts`), draw_text adds every text it draws to it:
# the canvas, where, the glyphs' own pixels (an "L" mask, the outline left out) and their colour,
# so the pixels around the glyphs can be measured once the picture is done.
_TEXT_LOG = None


class recording_texts:
    def __enter__(self):
        global _TEXT_LOG
        _TEXT_LOG = []
        return _TEXT_LOG

    def __exit__(self, *exc):
        global _TEXT_LOG
        _TEXT_LOG = None


def text_image(text, size, color=WHITE, stroke_width=0, stroke_color=INK, bold=0, spacing=0.25,
               align="center", with_glyphs=False):
    """Renders (possibly multi-line) text to a tight PIL RGBA image; with `with_glyphs`, also an
    "L" mask of the letters' own pixels on the same grid.

    bold thickens the letters by stroking them in their own colour (the font has one weight)."""
    f = font(size)
    lines = text.split("\n")
    line_h = int(size * (1 + spacing))
    pad = stroke_width + bold + 4
    widths = [int(f.getlength(line)) for line in lines]
    w = max(widths + [1]) + pad * 2
    h = line_h * (len(lines) - 1) + int(size * 1.15) + pad * 2
    img = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    glyphs = Image.new("L", (w, h), 0)
    d = ImageDraw.Draw(img)
    g = ImageDraw.Draw(glyphs)
    col = tuple(int(c * 255) for c in rgba(color))
    scol = tuple(int(c * 255) for c in rgba(stroke_color))
    for i, line in enumerate(lines):
        if align == "center":
            x = pad + (w - 2 * pad - widths[i]) / 2
        elif align == "right":
            x = w - pad - widths[i]
        else:
            x = pad
        y = pad + i * line_h
        if stroke_width:
            d.text((x, y), line, font=f, fill=scol, stroke_width=stroke_width + bold, stroke_fill=scol)
        if bold:
            d.text((x, y), line, font=f, fill=col, stroke_width=bold, stroke_fill=col)
            g.text((x, y), line, font=f, fill=255, stroke_width=bold, stroke_fill=255)
        else:
            d.text((x, y), line, font=f, fill=col)
            g.text((x, y), line, font=f, fill=255)
    bbox = img.getbbox()
    if bbox:
        box = (max(bbox[0] - 1, 0), max(bbox[1] - 1, 0), min(bbox[2] + 1, w), min(bbox[3] + 1, h))
        img = img.crop(box)
        glyphs = glyphs.crop(box)
    return (img, glyphs) if with_glyphs else img


def draw_text(canvas: Canvas, text, x, y, size, color=WHITE, anchor="center", stroke_width=0,
              stroke_color=INK, bold=0, spacing=0.25, align="center", alpha=1.0, rotate=0.0):
    """Draws text with its box anchored at (x, y): anchor is center, left (middle-left),
    topleft or top."""
    img, glyphs = text_image(text, size, color, stroke_width, stroke_color, bold, spacing, align,
                             with_glyphs=True)
    if rotate:
        img = img.rotate(rotate, resample=Image.BICUBIC, expand=True)
        glyphs = glyphs.rotate(rotate, resample=Image.BICUBIC, expand=True)
    w, h = img.size
    if anchor == "center":
        ox, oy = x - w / 2, y - h / 2
    elif anchor == "left":
        ox, oy = x, y - h / 2
    elif anchor == "topleft":
        ox, oy = x, y
    elif anchor == "top":
        ox, oy = x - w / 2, y
    else:
        raise ValueError(anchor)
    canvas.paste_pil(img, round(ox), round(oy), alpha)
    if _TEXT_LOG is not None:
        _TEXT_LOG.append(dict(canvas=canvas, text=text, x=round(ox), y=round(oy), glyphs=glyphs,
                              color=color))
    return w, h


def rng(seed):
    return random.Random(seed)
