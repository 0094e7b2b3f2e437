"""Full-screen pictures: the title, the stage and bonus backgrounds, the ending scenes and the
diary postcards.

Backgrounds are 852 x 1136, the design resolution of a 3:4 screen, so the game's cover scaling
shows them 1:1 there and crops only their sides on narrower phones; everything important sits
in the middle 520 columns. Food and the creature walk with their feet from row 410 to 868 of
the picture (checks.py measures it from their pictures), so every stage's ground (sand, grass,
a pier's deck, the cloud sea) starts above row 404 and the sea and sky stay above it; each
background marks its ground with `ground=True` or `mark_ground`, and the generator refuses a
background whose ground does not hold that band. The field is kept calm so the creature stands
out, and the bottom band behind the buttons is a little darker.
"""

import math

import cairo
import numpy as np
from PIL import Image

from . import creatures
from .art import (AQUA, AQUA_L, BROWN_D, CORAL, CORAL_D, CREAM, GOLD, INK, LAV, LAV_D, LEAF_D,
                  MOON, NAVY, NAVY2, PINK_L, SAND_D, SKY, SUN, TEAL, WHITE, Canvas, circle,
                  darker, draw_text, ellipse, fill, fill_source, glow, heart_path, lighter,
                  linear, mix, radial, rgba, rng, rounded_rect, smooth_closed, smooth_open,
                  sparkle, star_path, stroke)

W, H = 852, 1136
# Rows of art above and below the 852 x 1136 design picture of a full-screen background, so a
# screen as tall as 9:21 shows the scene to its edges: at the narrowest width the game lays out
# (639), 9:21 shows 1491 rows of the design's units.
BLEED = 178


# ---------------------------------------------------------------- elements


def prop(cv, x0, y0, x1, y1):
    """Records a thing lying on the ground (a pool, a shell, a rock) by its box, for the check
    that keeps such things out from behind the button row; False when the background is drawn
    bare, without them, as the rows added below a tall screen's picture are (mirrored from the
    bare ground, so no shell or pool shows twice)."""
    if getattr(cv, "bare", False):
        return False
    if getattr(cv, "props", None) is None:
        cv.props = []
    cv.props.append((x0, y0, x1, y1))
    return True


def framing(cv):
    """False for the bare drawing: coral, kelp and stepping stones that frame the picture's
    bottom edge, left out of the rows mirrored below it."""
    return not getattr(cv, "bare", False)


def mark_ground(cv, trace):
    """Records the region `trace` draws as ground a creature can stand on (a band of sand, a
    pier's deck, the cloud sea), in a mask beside the picture that the ground-band check reads."""
    if getattr(cv, "ground", None) is None:
        cv.ground = cairo.ImageSurface(cairo.FORMAT_A8, cv.w, cv.h)
    ctx = cairo.Context(cv.ground)
    trace(ctx)
    ctx.set_source_rgba(0, 0, 0, 1)
    ctx.fill()


def sky(cv, stops, y0=0, y1=None):
    ctx = cv.ctx
    y1 = cv.h if y1 is None else y1
    ctx.rectangle(0, y0, cv.w, y1 - y0)
    fill_source(ctx, linear(0, y0, 0, y1, stops))


def stars(cv, n, y0, y1, seed, big=0.08, col=WHITE, alpha=(0.4, 1.0)):
    r = rng(seed)
    ctx = cv.ctx
    for _ in range(n):
        x, y = r.uniform(0, cv.w), r.uniform(y0, y1)
        a = r.uniform(*alpha)
        if r.random() < big:
            sparkle(ctx, x, y, r.uniform(6, 11), col, a)
        else:
            circle(ctx, x, y, r.uniform(0.8, 2.2))
            fill(ctx, rgba(col, a))


def moon(cv, x, y, r, col=MOON, halo=2.6, craters=True):
    ctx = cv.ctx
    glow(ctx, x, y, r * halo, col, 0.5)
    circle(ctx, x, y, r)
    fill_source(ctx, radial(x - r * 0.3, y - r * 0.3, r * 1.2, [(0, WHITE), (0.6, col), (1, darker(col, 0.06))]))
    if craters:
        for (dx, dy, rr) in ((-0.3, 0.2, 0.18), (0.25, -0.25, 0.12), (0.35, 0.3, 0.1)):
            circle(ctx, x + dx * r, y + dy * r, rr * r)
            fill(ctx, rgba(darker(col, 0.12), 0.35))


def cloud(cv, x, y, s, col=WHITE, alpha=1.0, shade=None, ground=False):
    ctx = cv.ctx
    puffs = ((0, 0, 1.0), (-0.9, 0.25, 0.7), (0.9, 0.2, 0.75), (-0.4, -0.35, 0.7), (0.45, -0.3, 0.65))
    if shade:
        for (dx, dy, r) in puffs:
            circle(ctx, x + dx * 40 * s, y + dy * 40 * s + 6 * s, r * 40 * s)
        fill(ctx, rgba(shade, alpha))

    def trace(c):
        for (dx, dy, r) in puffs:
            circle(c, x + dx * 40 * s, y + dy * 40 * s, r * 40 * s)

    trace(ctx)
    fill(ctx, rgba(col, alpha))
    if ground:
        mark_ground(cv, trace)


def band(cv, y, amp, seed, col, points=9, bottom=None, smooth=True, ground=False):
    """A filled region whose top edge is a gentle random curve around y; `ground` marks it as
    ground to stand on."""
    r = rng(seed)
    ctx = cv.ctx
    bottom = cv.h if bottom is None else bottom
    pts = [(-40, y + r.uniform(-amp, amp))]
    for i in range(1, points):
        pts.append((cv.w * i / (points - 1), y + r.uniform(-amp, amp)))
    pts.append((cv.w + 40, y + r.uniform(-amp, amp)))

    def trace(c):
        c.move_to(-40, bottom)
        c.line_to(*pts[0])
        if smooth:
            for i in range(len(pts) - 1):
                p0 = pts[max(i - 1, 0)]
                p1, p2 = pts[i], pts[i + 1]
                p3 = pts[min(i + 2, len(pts) - 1)]
                c.curve_to(p1[0] + (p2[0] - p0[0]) / 6, p1[1] + (p2[1] - p0[1]) / 6,
                           p2[0] - (p3[0] - p1[0]) / 6, p2[1] - (p3[1] - p1[1]) / 6, p2[0], p2[1])
        else:
            for p in pts[1:]:
                c.line_to(*p)
        c.line_to(cv.w + 40, bottom)
        c.close_path()

    trace(ctx)
    if isinstance(col, (str, tuple)):
        fill(ctx, col)
    else:
        fill_source(ctx, col)
    if ground:
        mark_ground(cv, trace)


def wave_lines(cv, y0, y1, seed, col, n=18, width=3.0, length=(30, 80)):
    r = rng(seed)
    ctx = cv.ctx
    for _ in range(n):
        x = r.uniform(-20, cv.w)
        y = r.uniform(y0, y1)
        ln = r.uniform(*length) * (0.6 + (y - y0) / max(1, y1 - y0))
        ctx.move_to(x, y)
        ctx.curve_to(x + ln * 0.25, y - 5, x + ln * 0.75, y - 5, x + ln, y)
        stroke(ctx, col, width)


def reflection(cv, x, y0, y1, col, seed, width=110):
    """The shimmering path a moon or sun leaves on the water: short broken strokes."""
    r = rng(seed)
    ctx = cv.ctx
    glow_h = (y1 - y0)
    ctx.save()
    ctx.translate(x, (y0 + y1) / 2)
    ctx.scale(width * 0.9 / glow_h, 0.5)
    circle(ctx, 0, 0, glow_h)
    ctx.restore()
    fill_source(ctx, radial(x, (y0 + y1) / 2, width, [(0, rgba(col, 0.25)), (1, rgba(col, 0))]))
    y = y0 + 3
    while y < y1:
        t = (y - y0) / (y1 - y0)
        half = width * (0.35 + 0.65 * t) / 2
        for _ in range(r.randint(2, 4)):
            cx = x + r.gauss(0, half * 0.55)
            ln = r.uniform(10, 34) * (0.6 + t)
            ctx.move_to(cx - ln / 2, y)
            ctx.line_to(cx + ln / 2, y)
            stroke(ctx, rgba(col, r.uniform(0.35, 0.8) * (1 - t * 0.5)), 2.5 + t * 2.5)
        y += 6 + t * 9


def shell(cv, x, y, s, col=PINK_L, rot=0.0):
    if not prop(cv, x - 20 * s, y - 20 * s, x + 20 * s, y + 20 * s):
        return
    ctx = cv.ctx
    ctx.save()
    ctx.translate(x, y)
    ctx.rotate(rot)
    ctx.scale(s, s)
    ctx.move_to(0, 12)
    ctx.curve_to(-16, 10, -20, -6, -12, -12)
    ctx.curve_to(-4, -18, 4, -18, 12, -12)
    ctx.curve_to(20, -6, 16, 10, 0, 12)
    ctx.close_path()
    fill(ctx, col, preserve=True)
    stroke(ctx, rgba(INK, 0.6), 2)
    for k in (-8, -3, 3, 8):
        ctx.move_to(0, 11)
        ctx.line_to(k, -12)
    stroke(ctx, rgba(INK, 0.3), 1.4)
    ctx.restore()


def starfish(cv, x, y, s, col=CORAL, rot=0.0):
    if not prop(cv, x - 19 * s, y - 19 * s, x + 19 * s, y + 19 * s):
        return
    ctx = cv.ctx
    ctx.save()
    ctx.translate(x, y)
    ctx.rotate(rot)
    star_path(ctx, 0, 0, 18 * s, 8 * s, round_=0.6)
    fill(ctx, col, preserve=True)
    stroke(ctx, rgba(INK, 0.55), 2)
    for k in range(5):
        a = -math.pi / 2 + k * 2 * math.pi / 5
        circle(ctx, math.cos(a) * 8 * s, math.sin(a) * 8 * s, 1.6 * s)
        fill(ctx, rgba(WHITE, 0.7))
    ctx.restore()


def rock(cv, x, y, w, h, col, seed=0):
    if not prop(cv, x - w * 0.56, y - h * 1.12, x + w * 0.56, y + 2):
        return
    r = rng(seed)
    ctx = cv.ctx
    pts = []
    for i in range(9):
        a = math.pi + i * math.pi / 8
        rr = 1 + r.uniform(-0.12, 0.12)
        pts.append((x + math.cos(a) * w / 2 * rr, y + math.sin(a) * h * rr))
    pts.append((x + w / 2, y))
    pts.append((x - w / 2, y))
    smooth_closed(ctx, pts, 0.6)
    fill_source(ctx, linear(0, y - h, 0, y, [(0, lighter(col, 0.18)), (1, darker(col, 0.15))]), preserve=True)
    stroke(ctx, rgba(INK, 0.5), 2.5)


def grass_tufts(cv, y0, y1, seed, col, n=40, h=18):
    r = rng(seed)
    ctx = cv.ctx
    for _ in range(n):
        x, y = r.uniform(0, cv.w), r.uniform(y0, y1)
        s = 0.6 + (y - y0) / max(1, y1 - y0) * 0.8
        for k in (-1, 0, 1):
            ctx.move_to(x + k * 4 * s, y)
            ctx.curve_to(x + k * 5 * s, y - h * 0.5 * s, x + k * 9 * s, y - h * 0.8 * s, x + k * 11 * s, y - h * s)
        stroke(ctx, col, 2.5 * s)


def flowers(cv, y0, y1, seed, cols, n=30):
    r = rng(seed)
    ctx = cv.ctx
    for _ in range(n):
        x, y = r.uniform(0, cv.w), r.uniform(y0, y1)
        s = 0.6 + (y - y0) / max(1, y1 - y0) * 0.9
        col = r.choice(cols)
        for k in range(5):
            a = k * 2 * math.pi / 5
            circle(ctx, x + math.cos(a) * 5 * s, y + math.sin(a) * 5 * s, 4 * s)
        fill(ctx, col)
        circle(ctx, x, y, 2.5 * s)
        fill(ctx, GOLD)


def bubbles(cv, n, y0, y1, seed, alpha=0.5):
    r = rng(seed)
    ctx = cv.ctx
    for _ in range(n):
        x, y = r.uniform(0, cv.w), r.uniform(y0, y1)
        rr = r.uniform(3, 12)
        circle(ctx, x, y, rr)
        stroke(ctx, rgba(WHITE, alpha), 2)
        circle(ctx, x - rr * 0.35, y - rr * 0.35, rr * 0.25)
        fill(ctx, rgba(WHITE, alpha))


def light_rays(cv, x, y, n, spread, length, col, alpha=0.18, seed=1):
    r = rng(seed)
    ctx = cv.ctx
    for i in range(n):
        a = math.pi / 2 + (i - (n - 1) / 2) * spread + r.uniform(-0.05, 0.05)
        w = r.uniform(0.03, 0.07)
        ctx.move_to(x, y)
        ctx.line_to(x + math.cos(a - w) * length, y + math.sin(a - w) * length)
        ctx.line_to(x + math.cos(a + w) * length, y + math.sin(a + w) * length)
        ctx.close_path()
        fill_source(ctx, radial(x, y, length, [(0, rgba(col, alpha)), (1, rgba(col, 0))]))


def lantern(cv, x, y, s, col=CORAL):
    ctx = cv.ctx
    glow(ctx, x, y, 60 * s, GOLD, 0.45)
    ellipse(ctx, x, y, 18 * s, 24 * s)
    fill_source(ctx, radial(x - 5 * s, y - 6 * s, 26 * s, [(0, "#fff3c8"), (0.5, lighter(col, 0.2)), (1, col)]), preserve=True)
    stroke(ctx, rgba(INK, 0.7), 2)
    for k in (-1, 0, 1):
        ctx.move_to(x - 17 * s, y + k * 8 * s)
        ctx.curve_to(x - 6 * s, y + k * 8 * s + 3 * s, x + 6 * s, y + k * 8 * s + 3 * s, x + 17 * s, y + k * 8 * s)
    stroke(ctx, rgba(darker(col, 0.3), 0.6), 1.5)
    for dy in (-24, 24):
        ctx.rectangle(x - 8 * s, y + dy * s - 3 * s if dy < 0 else y + dy * s - 1 * s, 16 * s, 4 * s)
        fill(ctx, INK)


def boat(cv, x, y, s, col=CORAL_D):
    ctx = cv.ctx
    ctx.move_to(x - 40 * s, y)
    ctx.line_to(x + 40 * s, y)
    ctx.line_to(x + 28 * s, y + 14 * s)
    ctx.line_to(x - 30 * s, y + 14 * s)
    ctx.close_path()
    fill(ctx, col, preserve=True)
    stroke(ctx, rgba(INK, 0.7), 2)
    ctx.move_to(x, y)
    ctx.line_to(x, y - 46 * s)
    stroke(ctx, rgba(INK, 0.8), 2.5)
    ctx.move_to(x + 2 * s, y - 44 * s)
    ctx.line_to(x + 30 * s, y - 6 * s)
    ctx.line_to(x + 2 * s, y - 6 * s)
    ctx.close_path()
    fill(ctx, CREAM, preserve=True)
    stroke(ctx, rgba(INK, 0.6), 1.6)


def seagull(cv, x, y, s, col=WHITE):
    ctx = cv.ctx
    ctx.move_to(x - 16 * s, y)
    ctx.curve_to(x - 10 * s, y - 8 * s, x - 4 * s, y - 8 * s, x, y)
    ctx.curve_to(x + 4 * s, y - 8 * s, x + 10 * s, y - 8 * s, x + 16 * s, y)
    stroke(ctx, col, 3 * s)


def vignette(cv, strength=0.35, col=NAVY):
    ctx = cv.ctx
    ctx.rectangle(0, 0, cv.w, cv.h)
    fill_source(ctx, radial(cv.w / 2, cv.h * 0.5, cv.h * 0.75, [(0.55, rgba(col, 0)), (1, rgba(col, strength))]))


def bottom_shade(cv, alpha=0.28, col=NAVY, y0=840):
    ctx = cv.ctx
    ctx.rectangle(0, y0, cv.w, cv.h - y0)
    fill_source(ctx, linear(0, y0, 0, cv.h, [(0, rgba(col, 0)), (1, rgba(col, alpha))]))


def top_shade(cv, alpha=0.22, col=NAVY, y1=200):
    ctx = cv.ctx
    ctx.rectangle(0, 0, cv.w, y1)
    fill_source(ctx, linear(0, 0, 0, y1, [(0, rgba(col, alpha)), (1, rgba(col, 0))]))


def tide_pool(cv, x, y, rx, ry, col=AQUA, glowing=False):
    ctx = cv.ctx
    # the glow is light on the sand round the pool, and stays in the bare drawing so the rows
    # mirrored below the picture carry it on without a seam
    if glowing:
        glow(ctx, x, y, rx * 1.6, AQUA, 0.45)
    if not prop(cv, x - rx - 6, y - ry - 4, x + rx + 6, y + ry + 4):
        return
    ellipse(ctx, x, y, rx + 6, ry + 4)
    fill(ctx, rgba(SAND_D, 0.8))
    ellipse(ctx, x, y, rx, ry)
    fill_source(ctx, linear(0, y - ry, 0, y + ry, [(0, lighter(col, 0.3)), (1, col)]))
    ellipse(ctx, x - rx * 0.3, y - ry * 0.3, rx * 0.35, ry * 0.18)
    fill(ctx, rgba(WHITE, 0.5))


# ---------------------------------------------------------------- backgrounds


def bg_beach_night(cv, seed=1):
    sky(cv, [(0, "#141c47"), (0.22, "#27337a"), (0.33, "#4d5fa8")], 0, 380)
    stars(cv, 160, 0, 300, seed, big=0.06)
    moon(cv, 640, 150, 70)
    # A strip of sea: from 400 down the field is the beach, where food and the creature walk.
    sky(cv, [(0, "#3f5aa6"), (1, "#1f3472")], 310, 400)
    reflection(cv, 640, 316, 396, MOON, seed + 2, 110)
    wave_lines(cv, 322, 388, seed + 3, rgba(AQUA_L, 0.35), n=18, width=2.5)
    band(cv, 390, 5, seed + 4, rgba(WHITE, 0.5), points=8)
    band(cv, 397, 6, seed + 5, linear(0, 390, 0, H, [(0, "#a79cc4"), (0.4, "#c9b7c9"), (1, "#8e82ab")]), points=8,
         ground=True)
    tide_pool(cv, 200, 800, 80, 22)
    tide_pool(cv, 660, 650, 70, 20)
    for (x, y, s, r) in ((90, 560, 1.1, 0.3), (770, 860, 1.2, -0.4), (300, 1040, 1.0, 0.1)):
        shell(cv, x, y, s, PINK_L, r)
    starfish(cv, 640, 1078, 1.2, CORAL, 0.3)
    starfish(cv, 180, 720, 0.9, SUN, -0.2)
    bottom_shade(cv, 0.3)


def bg_beach_morning(cv, seed=2):
    sky(cv, [(0, "#8fc8ff"), (0.55, "#ffd6c0"), (1, "#ffe9b5")], 0, 330)
    glow(cv.ctx, 230, 320, 160, "#fff4c4", 0.8)
    circle(cv.ctx, 230, 320, 54)
    fill(cv.ctx, "#fff6d8")
    cloud(cv, 620, 120, 1.1, WHITE, 0.95, "#f3d7e0")
    cloud(cv, 150, 180, 0.7, WHITE, 0.9, "#f3d7e0")
    for (x, y, s) in ((520, 210, 1.0), (560, 240, 0.7), (700, 190, 0.8)):
        seagull(cv, x, y, s, "#5a6a90")
    # The sea meets the sand at 398, above the band where food and the creature walk.
    sky(cv, [(0, "#6fd0e0"), (1, "#2ea8c0")], 320, 400)
    reflection(cv, 230, 322, 396, "#fff4c4", seed, 100)
    wave_lines(cv, 328, 388, seed + 1, rgba(WHITE, 0.45), n=16, width=2.5)
    band(cv, 389, 5, seed + 2, rgba(WHITE, 0.85), points=8)
    band(cv, 397, 6, seed + 3, linear(0, 390, 0, H, [(0, "#fbe6bd"), (1, "#eac58c")]), points=8, ground=True)
    for (x, y, s, r) in ((110, 600, 1.2, 0.2), (740, 760, 1.3, -0.3), (250, 1064, 1.1, 0.4), (620, 1040, 1.0, 0)):
        shell(cv, x, y, s, PINK_L if x % 20 else CREAM, r)
    starfish(cv, 760, 560, 1.0, CORAL, 0.5)
    bottom_shade(cv, 0.18, BROWN_D)


def bg_lagoon(cv, seed=3):
    sky(cv, [(0, "#7fe3ea"), (0.35, "#2fb2c4"), (0.75, "#1f7fa8"), (1, "#1b5f8c")])
    # The sandy floor rises into the far blue haze: from 398 down the creature and the food
    # stand on it, its near sand from 760.
    band(cv, 397, 6, seed + 9, linear(0, 390, 0, 800, [(0, "#86c4bb"), (0.3, "#b4c7a4"), (1, "#d6c690")]),
         points=6, ground=True)
    # ripples in the far sand, finer with distance
    r = rng(seed + 10)
    for _ in range(34):
        y = r.uniform(412, 740)
        t = (y - 400) / 340
        x = r.uniform(-20, W)
        ln = 40 + 90 * t
        cv.ctx.move_to(x, y)
        cv.ctx.curve_to(x + ln * 0.3, y - 3 - 3 * t, x + ln * 0.7, y - 3 - 3 * t, x + ln, y)
        stroke(cv.ctx, rgba("#8f9e7c", 0.35 + 0.2 * t), 1.5 + 2 * t)
    # from high above the surface, so the rays cross the top edge spread out and a tall
    # screen's extra rows above carry them on softly
    light_rays(cv, 426, -320, 9, 0.1, 1400, WHITE, 0.2, seed)
    band(cv, 760, 30, seed + 1, linear(0, 720, 0, H, [(0, "#e8d7a2"), (1, "#b79c6a")]), points=7, ground=True)
    ctx = cv.ctx
    for (x, col) in ((60, CORAL), (790, "#ff9fc4"), (130, "#ffb46a"), (720, LAV)):
        if framing(cv):
            for k in range(5):
                ctx.move_to(x, 1136)
                ctx.curve_to(x + (k - 2) * 10, 1000, x + (k - 2) * 30, 960, x + (k - 2) * 40, 900 - k * 6)
        else:
            # below the picture's edge, where the strands meet, each coral goes on as its stem
            ctx.move_to(x, 1136 - BLEED)
            ctx.line_to(x, 1136)
        stroke(ctx, rgba(col, 0.95), 14)
    for (x, ph) in ((200, 0), (660, 1.3), (40, 2.0), (820, 0.6)):
        pts = [(x + math.sin(ph + k * 0.9) * 14, 1136 - k * 70) for k in range(6)]
        ctx.new_path()
        smooth_open(ctx, pts)
        stroke(ctx, rgba(LEAF_D, 0.9), 16)
    bubbles(cv, 40, 80, 900, seed + 2, 0.55)
    rock(cv, 700, 820, 160, 70, "#6a86a8", seed)
    rock(cv, 140, 850, 120, 50, "#6f8bb0", seed + 3)
    for (x, y) in ((300, 1070), (560, 1056)):
        shell(cv, x, y, 1.2, PINK_L)
    bottom_shade(cv, 0.3, NAVY)


def bg_meadow(cv, seed=4):
    sky(cv, [(0, "#5fb4ff"), (0.6, "#a9dcff"), (1, "#e8f6ff")], 0, 400)
    cloud(cv, 640, 120, 1.2, WHITE, 0.95, "#d7e8f8")
    cloud(cv, 180, 220, 0.8, WHITE, 0.9, "#d7e8f8")
    cloud(cv, 420, 300, 0.55, WHITE, 0.85, "#d7e8f8")
    sky(cv, [(0, "#6fc9e8"), (1, "#4fb0d8")], 330, 380)
    band(cv, 360, 20, seed, "#9ad77a", points=6, ground=True)
    band(cv, 420, 26, seed + 1, linear(0, 400, 0, H, [(0, "#8fd46d"), (1, "#5fae54")]), points=7, ground=True)
    grass_tufts(cv, 440, 1120, seed + 2, rgba(LEAF_D, 0.6), n=90)
    flowers(cv, 430, 1120, seed + 3, ["#ffb5c8", WHITE, "#fff08a", "#c9b4ff"], n=60)
    ctx = cv.ctx
    # a little wooden fence on the left
    for k in range(4):
        x = 30 + k * 46
        rounded_rect(ctx, x, 470 - k * 6, 12, 70, 4)
        fill(ctx, "#c89a62", preserve=True)
        stroke(ctx, rgba(INK, 0.5), 2)
    ctx.move_to(20, 492)
    ctx.line_to(190, 474)
    stroke(ctx, "#b0824c", 7)
    bottom_shade(cv, 0.2, LEAF_D)


# The pool lies out in the field, where the creature and the food wander through its steam; a
# player's eye finds it above the buttons on every screen shape.
HOT_POOL = (572, 760, 150, 54)
HOT_ROCKS = ((436, 784, 76, 34, 11), (704, 784, 76, 34, 12), (540, 838, 60, 24, 13))
KETTLE = (200, 560)


def bg_hot_spring(cv, seed=5):
    sky(cv, [(0, "#5a4d9a"), (0.5, "#d982a6"), (1, "#ffc58a")], 0, 380)
    stars(cv, 30, 0, 160, seed, big=0.1)
    band(cv, 300, 50, seed, "#6a5a8e", points=6, bottom=420)
    band(cv, 340, 34, seed + 1, "#85709e", points=7, bottom=420)
    band(cv, 396, 8, seed + 2, linear(0, 390, 0, H, [(0, "#b6a39a"), (1, "#8a7670")]), points=8, ground=True)
    ctx = cv.ctx
    # stone paving
    r = rng(seed + 3)
    for _ in range(60):
        x, y = r.uniform(0, W), r.uniform(430, 1120)
        s = 0.6 + (y - 430) / 700
        ellipse(ctx, x, y, 26 * s, 10 * s)
        fill(ctx, rgba("#a08c84", 0.7))
    # the pool, out on the right of the field, its steam rising over the stones
    px, py, prx, pry = HOT_POOL
    if prop(cv, px - prx, py - pry, px + prx, py + pry):
        ellipse(ctx, px, py, prx, pry)
        fill(ctx, "#7f6c6a")
        ellipse(ctx, px, py, prx - 20, pry - 14)
        fill_source(ctx, linear(0, py - pry + 14, 0, py + pry - 14, [(0, "#a8ecf0"), (1, "#5cc2cf")]))
        for k in range(5):
            x = px - 100 + k * 50
            ctx.move_to(x, py - 20)
            ctx.curve_to(x - 16, py - 64, x + 16, py - 90, x, py - 130)
            stroke(ctx, rgba(WHITE, 0.35), 9)
    for (x, y, w, h, s) in HOT_ROCKS:
        rock(cv, x, y, w, h, "#8e7b78", s)
    # a kettle for the tea
    kx, ky = KETTLE
    if prop(cv, kx - 56, ky - 52, kx + 38, ky + 30):
        ellipse(ctx, kx, ky, 36, 28)
        fill(ctx, "#6b6f86", preserve=True)
        stroke(ctx, rgba(INK, 0.7), 2.5)
        ctx.move_to(kx - 30, ky - 10)
        ctx.line_to(kx - 54, ky - 30)
        stroke(ctx, "#6b6f86", 8)
        ctx.new_path()
        ctx.arc(kx, ky - 20, 22, math.pi, 2 * math.pi)
        stroke(ctx, rgba(INK, 0.7), 3)
    bottom_shade(cv, 0.22, "#4a3050")


def bg_harbor(cv, seed=6):
    sky(cv, [(0, "#121a44"), (0.6, "#2b3a80"), (1, "#54558f")], 0, 360)
    stars(cv, 90, 0, 300, seed, big=0.05)
    ctx = cv.ctx
    # distant town lights
    band(cv, 300, 14, seed, "#2a2d5a", points=9, bottom=350)
    r = rng(seed + 1)
    for _ in range(40):
        x, y = r.uniform(0, W), r.uniform(296, 326)
        circle(ctx, x, y, r.uniform(1.5, 3))
        fill(ctx, rgba(GOLD, r.uniform(0.5, 1)))
    # The harbour's water is a strip: the pier's deck starts at 398, above the band where
    # food and the creature walk.
    sky(cv, [(0, "#24336e"), (1, "#16204e")], 326, 400)
    for x in (180, 430, 680):
        reflection(cv, x, 330, 396, GOLD, seed + x, 40)
    boat(cv, 230, 372, 0.8, CORAL_D)
    boat(cv, 620, 384, 0.65, "#5a9ad0")

    def deck(c):
        c.rectangle(0, 398, W, H - 398)

    deck(ctx)
    fill_source(ctx, linear(0, 398, 0, H, [(0, "#9a6a48"), (1, "#6a4330")]))
    mark_ground(cv, deck)
    y = 398
    k = 0
    while y < H:
        hgt = 30 + k * 3.2
        ctx.move_to(0, y)
        ctx.line_to(W, y)
        stroke(ctx, rgba("#4a2c1c", 0.6), 2.5)
        for j in range(5):
            x = ((j * 197 + k * 83) % W)
            ctx.move_to(x, y)
            ctx.line_to(x, y + hgt)
        stroke(ctx, rgba("#4a2c1c", 0.35), 2)
        y += hgt
        k += 1
    # lanterns strung across the top
    ctx.move_to(-10, 200)
    ctx.curve_to(200, 260, 650, 260, 862, 200)
    stroke(ctx, rgba(INK, 0.8), 2.5)
    for (x, col) in ((110, CORAL), (250, "#ff9a4a"), (400, CORAL), (550, "#ff9a4a"), (700, CORAL)):
        t = x / W
        yy = 200 + 4 * 60 * t * (1 - t) * 0.95 + 30
        lantern(cv, x, yy, 0.9, col)
    for (x, y) in ((60, 560), (800, 620)):
        ctx.rectangle(x - 14, y - 60, 28, 70)
        fill(ctx, "#5a3826", preserve=True)
        stroke(ctx, rgba(INK, 0.7), 2)
    bottom_shade(cv, 0.3, NAVY)


def bg_cliff_sunset(cv, seed=7):
    sky(cv, [(0, "#5b4aa0"), (0.45, "#f58aa0"), (0.85, "#ffc27a"), (1, "#ffe0a0")], 0, 420)
    glow(cv.ctx, 560, 352, 180, "#fff0b0", 0.8)
    circle(cv.ctx, 560, 352, 50)
    fill(cv.ctx, "#fff3c8")
    # clear of the EXP gauge and its figures at the top left
    cloud(cv, 410, 150, 0.9, "#ffd6e0", 0.8)
    cloud(cv, 700, 210, 0.6, "#ffd6e0", 0.7)
    for (x, y, s) in ((300, 260, 1.0), (340, 240, 0.7), (380, 270, 0.8)):
        seagull(cv, x, y, s, "#4a3a6a")
    # The sea far below the cliff: the grass runs from 398 down, where food and the creature walk.
    sky(cv, [(0, "#f7a27e"), (1, "#b86a8c")], 352, 404)
    reflection(cv, 560, 356, 400, "#fff0b0", seed, 90)
    band(cv, 397, 6, seed, linear(0, 390, 0, H, [(0, "#d8c260"), (0.4, "#a8b454"), (1, "#6f8f44")]), points=6,
         ground=True)
    grass_tufts(cv, 460, 1120, seed + 1, rgba("#5f7a30", 0.55), n=80, h=22)
    ctx = cv.ctx
    # wind streaks
    r = rng(seed + 2)
    for _ in range(12):
        x, y = r.uniform(0, W), r.uniform(120, 700)
        ctx.move_to(x, y)
        ctx.curve_to(x + 60, y - 10, x + 120, y + 10, x + 180, y)
        stroke(ctx, rgba(WHITE, 0.35), 3)
    # a bent little tree on the right
    ctx.move_to(780, 560)
    ctx.curve_to(770, 480, 740, 430, 700, 410)
    stroke(ctx, "#6a4630", 16)
    for (x, y, rr) in ((690, 400, 40), (730, 380, 34), (660, 420, 30)):
        circle(ctx, x, y, rr)
    fill(ctx, "#6f9a44")
    bottom_shade(cv, 0.25, "#4a3050")


def bg_above_clouds(cv, seed=8):
    sky(cv, [(0, "#6fb8ff"), (0.45, "#bfe0ff"), (0.62, "#f2e8ff"), (1, "#d8d0f4")])
    ctx = cv.ctx
    # rainbow
    for k, col in enumerate(("#ff9aa8", "#ffc48a", "#fff08a", "#a8e6a0", "#9ad0ff", "#c4a8ff")):
        ctx.new_path()
        ctx.arc(300, 560, 380 - k * 14, math.pi * 1.05, math.pi * 1.6)
        stroke(ctx, rgba(col, 0.5), 14)
    glow(ctx, 680, 150, 140, "#fff8d8", 0.9)
    circle(ctx, 680, 150, 46)
    fill(ctx, "#fffbe8")
    for (x, y, s) in ((150, 160, 0.8), (520, 260, 0.6)):
        cloud(cv, x, y, s, WHITE, 0.9, "#dfe6ff")
    # the cloud sea, on a floor of cloud from 404 down that holds the creature and the food
    band(cv, 404, 4, seed + 7, linear(0, 400, 0, H, [(0, "#f4f1ff"), (1, "#cfc6f0")]), points=7, ground=True)
    r = rng(seed)
    for row in range(6):
        y = 400 + row * 130
        # The nearest row crosses the picture's bottom edge: mirrored below it, its shading would
        # meet its own reflection in points, so the rows below carry on its clouds unshaded.
        shade = None if row == 5 and not framing(cv) else mix("#d8e0ff", "#bdb2ec", row / 5)
        for k in range(7):
            x = k * 150 + (row % 2) * 75 + r.uniform(-30, 30)
            top = mix(WHITE, "#f1eeff", row / 5)
            cloud(cv, x, y + r.uniform(-20, 20), 1.3 + row * 0.25, top, 1.0, shade, ground=True)
    bottom_shade(cv, 0.18, LAV_D)


def bg_cape_night(cv, seed=9):
    sky(cv, [(0, "#0f1640"), (0.55, "#2a3a84"), (1, "#5d5fa6")], 0, 400)
    stars(cv, 140, 0, 330, seed, big=0.07)
    ctx = cv.ctx
    # The sea is a narrow strip: from 404 down the field is the cape, where food and the
    # creature walk.
    sky(cv, [(0, "#2b3f86"), (1, "#17245a")], 330, 410)
    reflection(cv, 250, 336, 404, GOLD, seed + 1, 60)
    # the old, dark lighthouse far away on the left
    band(cv, 300, 24, seed + 2, "#1c2450", points=5, bottom=345)
    ctx.move_to(186, 300)
    ctx.line_to(214, 300)
    ctx.line_to(208, 222)
    ctx.line_to(192, 222)
    ctx.close_path()
    fill(ctx, "#2a3266")
    ctx.rectangle(188, 208, 24, 16)
    fill(ctx, "#3a4278")
    # grassy cape
    band(cv, 392, 10, seed + 3, linear(0, 380, 0, H, [(0, "#4f7a6a"), (1, "#2f4f4a")]), points=7, ground=True)
    grass_tufts(cv, 420, 1120, seed + 4, rgba("#8fbf9a", 0.35), n=70)
    for (x, y, w, h, s) in ((170, 640, 120, 60, 1), (780, 760, 140, 70, 2), (660, 1094, 110, 44, 3)):
        rock(cv, x, y, w, h, "#6b7590", s)
    # a path of stepping stones
    for k in range(6 if framing(cv) else 0):
        ellipse(ctx, 430 + math.sin(k) * 40, 1100 - k * 110, 40 - k * 4, 12 - k)
        fill(ctx, rgba("#b8b4a0", 0.55))
    flowers(cv, 500, 1100, seed + 5, [rgba(WHITE, 0.8), rgba(MOON, 0.8)], n=30)
    bottom_shade(cv, 0.3, NAVY)


def bg_star_sea(cv, seed=10):
    sky(cv, [(0, "#080c2e"), (0.5, "#1a2466"), (1, "#3a3f8a")], 0, 500)
    ctx = cv.ctx
    # milky way
    ctx.save()
    # low enough that its band meets the picture's top edge only beyond the narrowest screen's
    # columns, where the rows added above a tall screen's picture would show its cut end
    ctx.translate(426, 310)
    ctx.rotate(-0.5)
    ctx.scale(1, 0.22)
    circle(ctx, 0, 0, 620)
    ctx.restore()
    fill_source(ctx, radial(426, 310, 620, [(0, rgba("#c9b8ff", 0.35)), (1, rgba("#c9b8ff", 0))]))
    stars(cv, 260, 0, 480, seed, big=0.08)
    stars(cv, 60, 0, 480, seed + 1, big=0.2, col=MOON)
    # the mirror sea, still as glass: from 398 down the creature and the food walk on it
    def mirror(c):
        c.rectangle(0, 398, W, H - 398)

    mirror(ctx)
    fill_source(ctx, linear(0, 398, 0, H, [(0, "#28307a"), (0.5, "#161d52"), (1, "#0c1236")]))
    mark_ground(cv, mirror)
    stars(cv, 140, 420, 1100, seed + 2, big=0.05, alpha=(0.2, 0.6))
    band(cv, 398, 2, seed + 3, rgba(WHITE, 0.25), points=4, bottom=402)
    band(cv, 388, 8, seed + 4, "#1a1f50", points=5, bottom=400)
    ctx.save()
    ctx.translate(426, 760)
    ctx.rotate(0.5)
    ctx.scale(1, 0.18)
    circle(ctx, 0, 0, 620)
    ctx.restore()
    fill_source(ctx, radial(426, 760, 620, [(0, rgba("#c9b8ff", 0.2)), (1, rgba("#c9b8ff", 0))]))
    for k in range(12):
        y = 440 + k * 60
        ctx.move_to(0, y)
        ctx.line_to(W, y)
        stroke(ctx, rgba(WHITE, 0.05), 2)
    r = rng(seed + 5)
    for _ in range(14):
        x, y = r.uniform(40, W - 40), r.uniform(470, 1080)
        glow(ctx, x, y, 26, GOLD, 0.5)
        ellipse(ctx, x, y, 7, 5)
        fill(ctx, rgba("#fff3c0", 0.95))
    bottom_shade(cv, 0.3, "#05081e")


def bg_open_sea(cv, seed=11):
    sky(cv, [(0, "#162050"), (0.6, "#35509a"), (1, "#8a86c0")], 0, 420)
    stars(cv, 80, 0, 240, seed, big=0.05)
    moon(cv, 430, 318, 110, halo=2.0)
    # The moon rises from the open sea; from 398 down a broad reef rock holds the creature and
    # the food.
    sky(cv, [(0, "#2f6aa0"), (1, "#17386a")], 318, 400)
    reflection(cv, 430, 322, 398, MOON, seed, 170)
    ctx = cv.ctx
    r = rng(seed + 1)
    for row in range(3):
        y = 340 + row * 22
        for k in range(8):
            x = k * 120 + (row % 2) * 60 + r.uniform(-10, 10)
            ctx.new_path()
            ctx.arc(x, y, 20 + row * 5, math.pi * 1.05, math.pi * 1.75)
            stroke(ctx, rgba(AQUA_L, 0.45), 3.5)
    band(cv, 396, 7, seed + 2, linear(0, 390, 0, H, [(0, "#7a86a6"), (1, "#4a5478")]), points=7, ground=True)
    for _ in range(50):
        x, y = r.uniform(0, W), r.uniform(440, 1120)
        ellipse(ctx, x, y, r.uniform(10, 30), r.uniform(4, 9))
        fill(ctx, rgba("#3a4262", 0.45))
    tide_pool(cv, 230, 1080, 90, 26, "#5fc8e0")
    tide_pool(cv, 700, 760, 80, 24, "#5fc8e0")
    for (x, y) in ((660, 1040), (90, 700)):
        starfish(cv, x, y, 1.1, CORAL, 0.4)
    bottom_shade(cv, 0.3, NAVY)


def bg_full_moon(cv, seed=12):
    sky(cv, [(0, "#101a4a"), (0.6, "#2a4a8a"), (1, "#3f8fb0")], 0, 440)
    stars(cv, 120, 0, 380, seed, big=0.06)
    moon(cv, 426, 220, 150, halo=2.2)
    # The moon rises from the sea; from 404 down the field is the moonlit sand.
    sky(cv, [(0, "#3fb8c8"), (1, "#1f6f9a")], 330, 410)
    reflection(cv, 426, 334, 404, WHITE, seed, 220)
    wave_lines(cv, 338, 398, seed + 1, rgba(WHITE, 0.4), n=24)
    band(cv, 388, 7, seed + 2, rgba(AQUA_L, 0.8), points=8)
    band(cv, 396, 8, seed + 3, linear(0, 390, 0, H, [(0, "#b8d8e0"), (0.5, "#9fc0d8"), (1, "#6f8fb8")]), points=8,
         ground=True)
    tide_pool(cv, 210, 690, 90, 26, "#7ff0f8", glowing=True)
    tide_pool(cv, 600, 800, 100, 28, "#7ff0f8", glowing=True)
    tide_pool(cv, 300, 1060, 70, 20, "#7ff0f8", glowing=True)
    r = rng(seed + 4)
    for _ in range(28):
        x, y = r.uniform(0, W), r.uniform(560, 1120)
        glow(cv.ctx, x, y, 14, AQUA, 0.6)
        circle(cv.ctx, x, y, 3)
        fill(cv.ctx, rgba(WHITE, 0.9))
    bottom_shade(cv, 0.28, NAVY)


def bg_bonus(cv, seed=13):
    sky(cv, [(0, "#ffb0c8"), (0.5, "#ffd6a0"), (1, "#ffe9b0")])
    ctx = cv.ctx
    for k in range(24):
        a = k * 2 * math.pi / 24
        ctx.move_to(426, 400)
        ctx.line_to(426 + math.cos(a - 0.07) * 1400, 400 + math.sin(a - 0.07) * 1400)
        ctx.line_to(426 + math.cos(a + 0.07) * 1400, 400 + math.sin(a + 0.07) * 1400)
        ctx.close_path()
        fill(ctx, rgba(WHITE, 0.22 if k % 2 else 0.1))
    glow(ctx, 426, 400, 360, WHITE, 0.45)
    # bunting
    ctx.move_to(-10, 120)
    ctx.curve_to(280, 200, 580, 200, 862, 120)
    stroke(ctx, rgba(INK, 0.7), 2.5)
    for k in range(11):
        t = (k + 0.5) / 11
        x = t * W
        y = 120 + 4 * 75 * t * (1 - t)
        col = (CORAL, GOLD, TEAL, LAV, "#ff9ad0")[k % 5]
        ctx.move_to(x - 22, y)
        ctx.line_to(x + 22, y)
        ctx.line_to(x, y + 40)
        ctx.close_path()
        fill(ctx, col, preserve=True)
        stroke(ctx, rgba(INK, 0.6), 2)
    # the picnic blanket, spread from 398 down so the treats walk on it
    def blanket(c):
        c.rectangle(0, 398, W, H - 398)

    ctx.save()
    blanket(ctx)
    ctx.clip()
    ctx.rectangle(0, 398, W, H)
    fill(ctx, "#fff4ea")
    for k in range(0, 22):
        ctx.rectangle(k * 56 - 20, 398, 28, H)
        fill(ctx, rgba(CORAL, 0.45))
        ctx.rectangle(0, 398 + k * 56, W, 28)
        fill(ctx, rgba(CORAL, 0.45))
    ctx.restore()
    mark_ground(cv, blanket)
    ctx.move_to(0, 398)
    ctx.line_to(W, 398)
    stroke(ctx, rgba(CORAL_D, 0.8), 6)
    r = rng(seed + 1)
    for _ in range(90):
        x, y = r.uniform(0, W), r.uniform(0, H)
        col = r.choice((CORAL, GOLD, TEAL, LAV, SKY, "#ff9ad0"))
        ctx.save()
        ctx.translate(x, y)
        ctx.rotate(r.uniform(0, math.pi))
        ctx.rectangle(-6, -3, 12, 6)
        ctx.restore()
        fill(ctx, rgba(col, 0.85))
    bottom_shade(cv, 0.15, CORAL_D)


BACKGROUNDS = {
    "haikei1.jpg": bg_beach_night,
    "haikei2.jpg": bg_beach_morning,
    "haikei3.jpg": bg_lagoon,
    "haikei4.jpg": bg_meadow,
    "haikei5.jpg": bg_hot_spring,
    "haikei6.jpg": bg_harbor,
    "haikei7.jpg": bg_cliff_sunset,
    "haikei8.jpg": bg_above_clouds,
    "haikei9.jpg": bg_cape_night,
    "haikei10.jpg": bg_star_sea,
    "haikei11.jpg": bg_open_sea,
    "haikei12.jpg": bg_full_moon,
    "haikei_bonus.jpg": bg_bonus,
}


def background(name, bare=False) -> Canvas:
    """The background `name`; `bare` leaves out the things lying on its ground and the framing
    at its bottom edge."""
    cv = Canvas(W, H, background="#000000")
    cv.bare = bare
    BACKGROUNDS[name](cv)
    return cv


def with_bleed(img, name, bare=None):
    """The design picture with BLEED rows of art added above and below; its own rows unchanged.

    Above: the sky's top colour carried on, with a few faint stars where it is dark. Next to the
    design's edge each column keeps that edge's own colour (a glow or a gradient crossing it goes
    on without a seam), fading into one even sky colour further out. Below: the last rows of
    `bare` (the same picture drawn without what lies on its ground and the framing at its bottom
    edge) mirrored, so sand and grass go on past the design's edge and no shell, pool or coral
    shows twice, the mirror image under the original.
    """
    rgb = np.asarray(img.convert("RGB"), np.uint8)
    h, w, _ = rgb.shape
    def starless(rows):
        # A running median along the rows keeps glows and gradients, not the stars crossing them.
        line = rows.astype(np.float32).mean(axis=0)
        half = 24
        padded = np.pad(line, ((half, half), (0, 0)), mode="edge")
        windows = np.lib.stride_tricks.sliding_window_view(padded, 2 * half + 1, axis=0)
        return np.median(windows, axis=-1).astype(np.float32)

    edge = starless(rgb[:4])
    even_edge = np.median(edge, axis=0)
    # The sky's gradient at the edge goes on upwards, easing off, so the join shows no kink.
    slope = (even_edge - np.median(starless(rgb[20:24]), axis=0)) / 20.0
    ease = 60.0
    d = (BLEED - np.arange(BLEED, dtype=np.float32))[:, None, None]
    sky_above = even_edge + slope * ease * (1 - np.exp(-d / ease))
    # Each column starts at the edge's own colour (a glow crossing it goes on) and eases into the
    # even sky within a few dozen rows, so nothing that touches the edge is drawn out into a streak.
    t = 1 - np.exp(-d / 24.0)
    top = edge[None] + (sky_above - edge[None]) * t
    even = sky_above[0, 0]
    lum = float(even @ np.array([0.2126, 0.7152, 0.0722], np.float32)) / 255.0
    if lum < 0.3:
        r = rng(sum(map(ord, name)))
        for _ in range(int(w * BLEED / 900)):
            x, y = int(r.uniform(0, w - 2)), int(r.uniform(0, BLEED - 2))
            a = r.uniform(0.3, 0.9)
            size = 2 if r.random() < 0.15 else 1
            top[y:y + size, x:x + size] = top[y:y + size, x:x + size] * (1 - a) + 255 * a
    ground = rgb if bare is None else np.asarray(bare.convert("RGB"), np.uint8)
    bottom = ground[h - BLEED:][::-1]
    out = np.concatenate([np.clip(top, 0, 255).astype(np.uint8), rgb, bottom], axis=0)
    return Image.fromarray(out, "RGB")


# ---------------------------------------------------------------- title


def logo(cv, x, y):
    """The game's name: "Lumetide" with ルメタイド under it."""
    ctx = cv.ctx
    glow(ctx, x, y, 300, AQUA, 0.35)
    draw_text(cv, "Lumetide", x + 4, y + 6, 118, color=rgba(NAVY, 0.6), bold=3)
    draw_text(cv, "Lumetide", x, y, 118, color=MOON, stroke_width=8, stroke_color=NAVY2, bold=3)
    for (dx, dy, r) in ((-250, -60, 16), (240, -70, 12), (262, 40, 9)):
        sparkle(ctx, x + dx, y + dy, r, WHITE)
    rounded_rect(ctx, x - 170, y + 78, 340, 62, 31)
    fill(ctx, rgba(NAVY, 0.55), preserve=True)
    stroke(ctx, rgba(MOON, 0.9), 3)
    draw_text(cv, "ルメタイド", x, y + 110, 44, color=WHITE, bold=1, stroke_width=0)
    draw_text(cv, "〜 月と潮のいきもの 〜", x, y + 176, 30, color=AQUA_L, stroke_width=4, stroke_color=NAVY, bold=1)


def title(bare=False) -> Canvas:
    """The title; `bare` leaves out the drop and what lies on the sand, as background() does."""
    cv = Canvas(W, H, background="#000000")
    cv.bare = bare
    sky(cv, [(0, "#0e1440"), (0.5, "#2a3a86"), (1, "#4a6ab0")], 0, 700)
    stars(cv, 220, 0, 640, 21, big=0.07)
    moon(cv, 426, 560, 190, halo=1.9)
    sky(cv, [(0, "#3a6ab0"), (1, "#172a66")], 640, 860)
    reflection(cv, 426, 646, 860, MOON, 22, 280)
    wave_lines(cv, 650, 850, 23, rgba(AQUA_L, 0.4), n=30)
    band(cv, 850, 10, 24, rgba(WHITE, 0.6), points=8)
    band(cv, 860, 12, 25, linear(0, 850, 0, H, [(0, "#a79cc4"), (1, "#6f6a9a")]), points=8)
    tide_pool(cv, 426, 960, 150, 40, AQUA, glowing=True)
    if not bare:
        drop = creatures.render(1, "stand")[0]
        cv.draw_canvas(drop, 426 - 130 * 1.15, 960 - 238 * 1.15 + 18, 1.15)
    shell(cv, 160, 1040, 1.4, PINK_L, 0.3)
    starfish(cv, 700, 1060, 1.4, CORAL, 0.2)
    logo(cv, 426, 250)
    bottom_shade(cv, 0.3)
    return cv


# ---------------------------------------------------------------- endings


def _character(cv, char, x, y, scale, pose="stand", flip=False, alpha=1.0):
    pic = creatures.render(char, pose)[0]
    cv.draw_canvas(pic, x - 130 * scale, y - 238 * scale, scale, alpha=alpha, flip=flip)


def _chief(cv, x, y, s):
    """The troop's chief: an old sea turtle in a captain's cap."""
    ctx = cv.ctx
    ctx.save()
    ctx.translate(x, y)
    ctx.scale(s, s)
    ellipse(ctx, 0, -40, 46, 36)
    fill(ctx, "#7fb06a", preserve=True)
    stroke(ctx, INK, 4)
    for (dx, dy) in ((-18, -48), (12, -52), (-2, -28), (22, -30), (-26, -26)):
        ellipse(ctx, dx, dy, 10, 8)
        fill(ctx, rgba("#5a8a4a", 0.9))
    circle(ctx, -44, -70, 22)
    fill(ctx, "#a6d08a", preserve=True)
    stroke(ctx, INK, 4)
    for (dx, ln) in ((-52, 0), (-38, 0)):
        ctx.new_path()
        ctx.arc(dx, -72, 4, math.pi * 1.1, math.pi * 1.9)
        stroke(ctx, INK, 3)
    ctx.rectangle(-66, -100, 44, 12)
    fill(ctx, NAVY2, preserve=True)
    stroke(ctx, INK, 3)
    ellipse(ctx, -44, -100, 20, 10)
    fill(ctx, WHITE, preserve=True)
    stroke(ctx, INK, 3)
    ctx.restore()


def ending_9_1() -> Canvas:
    cv = background("haikei9.jpg")
    ctx = cv.ctx
    ctx.rectangle(0, 0, W, H)
    fill(ctx, rgba(NAVY, 0.25))
    light_rays(cv, 426, 420, 3, 1.0, 900, GOLD, 0.0)
    for side in (-1, 1):
        ctx.move_to(426, 430)
        ctx.line_to(426 + side * 900, 260)
        ctx.line_to(426 + side * 900, 560)
        ctx.close_path()
        fill_source(ctx, linear(426, 430, 426 + side * 700, 430, [(0, rgba(GOLD, 0.5)), (1, rgba(GOLD, 0))]))
    for (x, y, s) in ((120, 420, 0.9), (720, 440, 0.7), (560, 400, 0.5)):
        boat(cv, x, y, s, CORAL_D)
    _character(cv, 9, 426, 760, 2.0)
    return cv


def ending_9_2() -> Canvas:
    cv = background("haikei6.jpg")
    ctx = cv.ctx
    glow(ctx, 640, 310, 160, GOLD, 0.8)
    # the boats come home on the harbour's strip of water, above the pier
    for (x, y, s) in ((300, 376, 0.85), (520, 388, 0.65)):
        boat(cv, x, y, s, "#5a9ad0")
    _chief(cv, 300, 900, 1.8)
    _character(cv, 9, 620, 920, 0.9)
    for (x, y) in ((430, 640), (500, 600), (460, 560)):
        heart_path(ctx, x, y, 16)
        fill(ctx, CORAL, preserve=True)
        stroke(ctx, INK, 2.5)
    return cv


def ending_10_1() -> Canvas:
    cv = background("haikei10.jpg")
    ctx = cv.ctx
    # the constellation of the whale as it now is: upright, its fins raised like wings, its tail
    # curled round to the right and the stardust fountain over its blowhole (drawn in the
    # creature's own coordinates and laid over the sky above the horizon)
    def sky(x, y):
        return 426 + (x - 130) * 1.6, 100 + (y - 70) * 1.6

    body = [(130, 70), (178, 98), (190, 158), (168, 208), (130, 224), (92, 208), (70, 158), (82, 98)]
    lines = [body + [body[0]],
             [(70, 158), (20, 118), (34, 166), (70, 158)],
             [(190, 158), (240, 118), (226, 166), (190, 158)],
             [(168, 208), (200, 240), (232, 226), (226, 198)],
             [(232, 226), (262, 212)],
             [(130, 70), (110, 42)],
             [(130, 70), (130, 32)],
             [(130, 70), (150, 42)]]
    for line in lines:
        ctx.move_to(*sky(*line[0]))
        for p in line[1:]:
            ctx.line_to(*sky(*p))
    stroke(ctx, rgba(MOON, 0.5), 2.5)
    bright = {(130, 70), (190, 158), (70, 158), (130, 224), (20, 118), (240, 118), (262, 212), (130, 32)}
    stars = {p for line in lines for p in line}
    for p in sorted(stars):
        sparkle(ctx, *sky(*p), 14 if p in bright else 10, MOON)
    # the eye: one star of its own, not joined to the figure
    sparkle(ctx, *sky(108, 142), 12, GOLD)
    _character(cv, 10, 426, 800, 1.9)
    band(cv, 1010, 8, 5, "#141a44", points=5, bottom=1050)
    glow(ctx, 426, 1010, 80, GOLD, 0.5)
    return cv


def ending_12_1_1() -> Canvas:
    cv = background("haikei12.jpg")
    ctx = cv.ctx
    ctx.rectangle(0, 0, W, H)
    fill_source(ctx, radial(426, 700, 700, [(0, rgba(AQUA, 0.35)), (1, rgba(AQUA, 0))]))
    for k in range(5):
        ctx.new_path()
        ctx.arc(426, 760, 200 + k * 70, math.pi * 1.1, math.pi * 1.9)
        stroke(ctx, rgba(WHITE, 0.35 - k * 0.05), 6)
    _character(cv, 12, 426, 860, 2.3, "exp2")
    return cv


def ending_12_1_2() -> Canvas:
    cv = background("haikei1.jpg")
    ctx = cv.ctx
    r = rng(77)
    for _ in range(22):
        x, y = r.uniform(60, W - 60), r.uniform(560, 1080)
        s = r.uniform(0.35, 0.6)
        glow(ctx, x, y - 50 * s, 90 * s, AQUA, 0.6)
        _character(cv, 1, x, y, s)
    return cv


def ending_12_2_1() -> Canvas:
    cv = background("haikei2.jpg")
    ctx = cv.ctx
    # a small hut on the beach
    ctx.rectangle(560, 520, 200, 150)
    fill(ctx, "#d7a56a", preserve=True)
    stroke(ctx, INK, 3)
    ctx.move_to(540, 530)
    ctx.line_to(660, 440)
    ctx.line_to(780, 530)
    ctx.close_path()
    fill(ctx, CORAL_D, preserve=True)
    stroke(ctx, INK, 3)
    ctx.rectangle(640, 590, 44, 80)
    fill(ctx, BROWN_D)
    _chief(cv, 200, 720, 1.3)
    _character(cv, 12, 426, 860, 1.7, "eat2")
    for (x, y) in ((610, 720), (640, 690)):
        draw_text(cv, "z", x, y, 34, color=NAVY2, bold=1)
    return cv


# The narration scrolls over the whole picture, so the pictures carry no words (the names of
# the endings are lines of their narrations). The rebirth button appears over the ending
# picture at 390 below the centre (picture y 913 to 1003), so the pictures keep their subjects
# above it.
ENDINGS = {
    "ending_9_1.png": ending_9_1,
    "ending_9_2.png": ending_9_2,
    "ending_10_1.png": ending_10_1,
    "ending_12_1_1.png": ending_12_1_1,
    "ending_12_1_2.png": ending_12_1_2,
    "ending_12_2_1.png": ending_12_2_1,
}


# ---------------------------------------------------------------- diary postcards


SNS_W, SNS_H = 720, 540


def postcard(stage, background_name, form_name) -> Canvas:
    """sns/sns_N.jpg: the form of a stage on its background, framed like a postcard."""
    bg = background(background_name)
    cv = Canvas(SNS_W, SNS_H, background=CREAM)
    ctx = cv.ctx
    ctx.save()
    rounded_rect(ctx, 18, 18, SNS_W - 36, SNS_H - 36, 22)
    ctx.clip()
    scale = (SNS_W - 36) / W
    ctx.translate(18, 18)
    ctx.scale(scale, scale)
    ctx.translate(0, -(H * 0.62 - (SNS_H - 36) / scale / 2))
    ctx.set_source_surface(bg.surface, 0, 0)
    ctx.paint()
    ctx.restore()
    rounded_rect(ctx, 18, 18, SNS_W - 36, SNS_H - 36, 22)
    stroke(ctx, INK, 4)
    pic = creatures.render(stage, "stand")[0]
    cv.draw_canvas(pic, SNS_W / 2 - 130 * 1.5, SNS_H - 70 - 238 * 1.5, 1.5)
    rounded_rect(ctx, 30, 30, 200, 56, 28)
    fill(ctx, rgba(NAVY, 0.75), preserve=True)
    stroke(ctx, MOON, 3)
    draw_text(cv, f"No.{stage}", 130, 58, 30, color=MOON, bold=1)
    rounded_rect(ctx, SNS_W / 2 - 190, SNS_H - 96, 380, 60, 30)
    fill(ctx, rgba(WHITE, 0.9), preserve=True)
    stroke(ctx, INK, 3)
    draw_text(cv, form_name, SNS_W / 2, SNS_H - 66, 36, color=INK, bold=1)
    draw_text(cv, "Lumetide", SNS_W - 110, 58, 30, color=WHITE, stroke_width=4, stroke_color=NAVY2, bold=1)
    return cv
