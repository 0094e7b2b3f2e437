"""The walking foods, 96 x 96, two frames each, facing left.

Each food is a small shape with dot eyes and two little feet; the second frame swaps the feet
and bobs the body, which is all the walk animation needs.
"""

import math

from .art import (AQUA, BROWN, BROWN_D, CORAL_D, CREAM, GOLD, INK, LEAF, LEAF_D, PINK, RED,
                  SUN_D, WHITE, Canvas, circle, ellipse, fill, fill_source, glow, linear,
                  radial, rgba, rounded_rect, shaded, smooth_closed, smooth_open, soft_shadow,
                  sparkle, star_path, stroke)

SIZE = 96
W = 3.2  # outline width


def _dot_face(ctx, x, y, s=1.0):
    for dx in (-7, 5):
        ellipse(ctx, x + dx * s, y, 2.6 * s, 3.2 * s)
        fill(ctx, INK)
        circle(ctx, x + dx * s - 0.8 * s, y - 1.2 * s, 0.9 * s)
        fill(ctx, WHITE)
    for dx in (-12, 10):
        ellipse(ctx, x + dx * s, y + 5 * s, 3.2 * s, 2 * s)
        fill(ctx, rgba(PINK, 0.8))
    ctx.new_path()
    ctx.arc(x - 1 * s, y + 3.5 * s, 2.6 * s, math.pi * 0.15, math.pi * 0.85)
    stroke(ctx, INK, 1.6 * s)


def _feet(ctx, frame, y=86, x0=40, x1=58):
    a = 3 if frame == 0 else -3
    for (x, dx) in ((x0, -a), (x1, a)):
        ctx.move_to(x, y - 10)
        ctx.line_to(x + dx, y - 2)
        stroke(ctx, INK, 3)
        ellipse(ctx, x + dx - 2.5, y, 5, 3)
        fill(ctx, INK)


def _shape(ctx, path, base, bbox, **kw):
    shaded(ctx, path, base, bbox, width=W, **kw)


# ---------------------------------------------------------------- the foods


def f1(ctx):  # こんぺいとう
    # a sugar star, lavender, with two small ones spilt beside it, white and mint: a cluster of
    # bumps, never one pink ball like the cotton candy or the sakura mochi
    def p(c):
        star_path(c, 48, 50, 28, 23, points=12, round_=0.95)
    _shape(ctx, p, "#c6b2ff", (20, 22, 56, 56))
    for (x, y) in ((37, 38), (58, 42)):
        circle(ctx, x, y, 2.4)
        fill(ctx, rgba("#ffffff", 0.85))
    for (x, y, r, col) in ((18, 72, 10, "#fff7fb"), (80, 70, 11, "#c4f2dc")):
        def small(c, x=x, y=y, r=r):
            star_path(c, x, y, r, r * 0.8, points=9, round_=0.95)
        _shape(ctx, small, col, (x - r, y - r, 2 * r, 2 * r), dark=0.1, gloss=False)
    return 47, 52


def f2(ctx):  # おにぎり
    def p(c):
        smooth_closed(c, [(48, 16), (70, 44), (80, 70), (48, 80), (16, 70), (26, 44)], 0.8)
    _shape(ctx, p, WHITE, (16, 16, 64, 64), dark=0.08)
    ctx.save()
    p(ctx)
    ctx.clip()
    ctx.rectangle(30, 58, 36, 30)
    fill(ctx, "#2f4a3a")
    ctx.restore()
    p(ctx)
    stroke(ctx, INK, W)
    return 46, 44


def f3(ctx):  # ミニトマト
    def p(c):
        ellipse(c, 48, 52, 30, 27)
    _shape(ctx, p, RED, (18, 25, 60, 54))
    star_path(ctx, 48, 27, 13, 5, points=5, round_=0.3)
    fill(ctx, LEAF, preserve=True)
    stroke(ctx, INK, 2.4)
    ctx.move_to(48, 25)
    ctx.line_to(50, 15)
    stroke(ctx, LEAF_D, 3)
    return 44, 54


def f4(ctx):  # えだまめ
    def p(c):
        pts = [(14, 52), (24, 38), (38, 42), (48, 34), (60, 40), (72, 32), (84, 44), (80, 62),
               (66, 64), (52, 70), (38, 64), (22, 68)]
        smooth_closed(c, pts)
    _shape(ctx, p, "#8fd16a", (14, 32, 70, 38))
    for x in (30, 50, 70):
        ctx.new_path()
        ctx.arc(x, 52, 9, math.pi * 1.1, math.pi * 1.9)
        stroke(ctx, rgba(LEAF_D, 0.7), 2)
    return 32, 52


def f5(ctx):  # ちくわ
    # white fish paste with a toasted brown skin over its middle, so it never reads as the
    # golden taiyaki
    def p(c):
        rounded_rect(c, 14, 34, 70, 34, 17)
    _shape(ctx, p, "#fff4e2", (14, 34, 70, 34), dark=0.06, gloss=False)
    ctx.save()
    p(ctx)
    ctx.clip()
    smooth_closed(ctx, [(34, 30), (60, 28), (80, 32), (82, 60), (70, 62), (56, 58), (40, 62), (32, 56)], 0.7)
    fill_source(ctx, linear(0, 30, 0, 64, [(0, "#b8652a"), (1, "#d98b45")]))
    for (x, y) in ((46, 40), (62, 38), (72, 48), (54, 50)):
        ellipse(ctx, x, y, 5, 2.6)
        fill(ctx, rgba("#8a4418", 0.6))
    ctx.restore()
    p(ctx)
    stroke(ctx, INK, W)
    ellipse(ctx, 22, 51, 7, 14)
    fill(ctx, CREAM, preserve=True)
    stroke(ctx, INK, W * 0.8)
    ellipse(ctx, 22, 51, 3, 7)
    fill(ctx, BROWN_D)
    return 54, 52


def f6(ctx):  # うみぶどう
    ctx.move_to(50, 84)
    ctx.curve_to(50, 60, 46, 40, 50, 14)
    stroke(ctx, INK, 6)
    ctx.move_to(50, 84)
    ctx.curve_to(50, 60, 46, 40, 50, 14)
    stroke(ctx, LEAF_D, 3)
    for (x, y) in ((40, 22), (58, 26), (36, 38), (60, 42), (42, 54), (58, 58), (48, 30), (50, 46),
                   (38, 68), (60, 70)):
        circle(ctx, x, y, 8)
        fill_source(ctx, radial(x - 2.5, y - 2.5, 9, [(0, "#e9ffd8"), (0.6, "#8fd67a"), (1, "#4aa24a")]), preserve=True)
        stroke(ctx, INK, 2)
        circle(ctx, x - 3, y - 3, 2)
        fill(ctx, WHITE)
    return 48, 46


def f7(ctx):  # はちみつ
    # a piece of honeycomb, amber cells dripping honey: six-sided where the pudding beside it
    # in stage 4 is a round-shouldered cup
    def hexagon(c, x, y, r):
        for k in range(6):
            a = math.pi / 6 + k * math.pi / 3
            (c.move_to if k == 0 else c.line_to)(x + r * math.cos(a), y + r * math.sin(a))
        c.close_path()

    def p(c):
        hexagon(c, 48, 48, 34)
    _shape(ctx, p, "#f29a18", (14, 14, 68, 68), gloss=False)
    ctx.save()
    p(ctx)
    ctx.clip()
    # the cells tile as a comb's do: rows 1.5 radii apart, every other row shifted half a cell
    r = 10.5
    for row in range(-3, 4):
        for col in range(-3, 4):
            x = 48 + (col + (row % 2) * 0.5) * r * math.sqrt(3)
            y = 48 + row * r * 1.5
            hexagon(ctx, x, y, r - 1.6)
            fill(ctx, rgba("#ffd36a", 0.8), preserve=True)
            stroke(ctx, rgba("#b8650c", 0.9), 1.8)
    ctx.restore()
    p(ctx)
    stroke(ctx, INK, W)
    # a drop of honey running off the lower edge
    ctx.move_to(62, 70)
    ctx.curve_to(62, 80, 70, 84, 70, 76)
    ctx.curve_to(70, 72, 68, 70, 66, 66)
    ctx.close_path()
    fill(ctx, "#ffb52e", preserve=True)
    stroke(ctx, INK, 2)
    return 47, 50


def f8(ctx):  # とうがらし
    def p(c):
        c.move_to(70, 26)
        c.curve_to(84, 36, 76, 62, 58, 74)
        c.curve_to(46, 82, 26, 86, 12, 80)
        c.curve_to(30, 74, 44, 62, 52, 44)
        c.curve_to(56, 34, 60, 26, 70, 26)
        c.close_path()
    _shape(ctx, p, RED, (12, 26, 70, 60))
    ctx.move_to(66, 28)
    ctx.curve_to(66, 18, 74, 14, 80, 14)
    stroke(ctx, INK, 7)
    ctx.move_to(66, 28)
    ctx.curve_to(66, 18, 74, 14, 80, 14)
    stroke(ctx, LEAF, 4)
    return 58, 50


def f9(ctx):  # たまごやき
    def p(c):
        rounded_rect(c, 14, 28, 68, 44, 12)
    _shape(ctx, p, "#ffd54f", (14, 28, 68, 44))
    ctx.new_path()
    ctx.arc(66, 50, 12, 0, math.pi * 1.6)
    stroke(ctx, rgba(SUN_D, 0.8), 2.5)
    ctx.new_path()
    ctx.arc(66, 50, 6, 0, math.pi * 1.5)
    stroke(ctx, rgba(SUN_D, 0.8), 2.5)
    return 36, 50


def f10(ctx):  # プリン
    ellipse(ctx, 48, 78, 38, 8)
    fill(ctx, WHITE, preserve=True)
    stroke(ctx, INK, W)

    def p(c):
        c.move_to(28, 34)
        c.line_to(68, 34)
        c.curve_to(72, 50, 76, 64, 78, 74)
        c.curve_to(60, 80, 36, 80, 18, 74)
        c.curve_to(20, 64, 24, 50, 28, 34)
        c.close_path()
    _shape(ctx, p, "#ffe08a", (18, 30, 60, 48))
    ctx.save()
    p(ctx)
    ctx.clip()
    ctx.move_to(10, 46)
    ctx.curve_to(30, 50, 36, 40, 48, 48)
    ctx.curve_to(60, 54, 70, 42, 86, 46)
    ctx.line_to(86, 20)
    ctx.line_to(10, 20)
    ctx.close_path()
    fill(ctx, "#9c5a2a")
    ctx.restore()
    p(ctx)
    stroke(ctx, INK, W)
    return 46, 62


def f11(ctx):  # わかめ
    for (x, ph, col) in ((34, 0, LEAF_D), (50, 1.5, LEAF), (64, 3, "#5fb35a")):
        pts = [(x + math.sin(ph + k) * 7, 84 - k * 12) for k in range(7)]
        ctx.new_path()
        smooth_open(ctx, pts)
        stroke(ctx, INK, 15)
        ctx.new_path()
        smooth_open(ctx, pts)
        stroke(ctx, col, 10)
    return 48, 50


def f12(ctx):  # ほたて
    def p(c):
        c.move_to(48, 80)
        c.curve_to(20, 76, 10, 52, 16, 36)
        c.curve_to(24, 18, 72, 18, 80, 36)
        c.curve_to(86, 52, 76, 76, 48, 80)
        c.close_path()
    _shape(ctx, p, "#ffb38a", (10, 20, 76, 60))
    for k in range(-3, 4):
        ctx.move_to(48, 78)
        ctx.line_to(48 + k * 10, 26 + abs(k) * 3)
    stroke(ctx, rgba(CORAL_D, 0.6), 2)
    rounded_rect(ctx, 38, 74, 20, 12, 4)
    fill(ctx, "#ff9a70", preserve=True)
    stroke(ctx, INK, W * 0.8)
    return 46, 50


def f13(ctx):  # いちご
    def p(c):
        c.move_to(48, 84)
        c.curve_to(26, 74, 14, 50, 20, 36)
        c.curve_to(26, 24, 70, 24, 76, 36)
        c.curve_to(82, 50, 70, 74, 48, 84)
        c.close_path()
    _shape(ctx, p, "#ff5a6e", (14, 26, 68, 58))
    for (x, y) in ((34, 46), (48, 42), (62, 46), (40, 60), (56, 60), (48, 72), (28, 56), (68, 56)):
        ellipse(ctx, x, y, 1.6, 2.4)
        fill(ctx, "#fff3a6")
    star_path(ctx, 48, 26, 16, 6, points=5, round_=0.3)
    fill(ctx, LEAF, preserve=True)
    stroke(ctx, INK, 2.4)
    return 44, 50


def f14(ctx):  # わたあめ
    ctx.move_to(48, 90)
    ctx.line_to(48, 56)
    stroke(ctx, INK, 6)
    ctx.move_to(48, 90)
    ctx.line_to(48, 56)
    stroke(ctx, "#f5d9a8", 3)

    def p(c):
        from .art import bumpy_circle
        bumpy_circle(c, 48, 38, 30, bumps=9, depth=0.16)
    _shape(ctx, p, "#ffc2dc", (18, 8, 60, 60))
    return 44, 40


def f15(ctx):  # やきいも
    def p(c):
        smooth_closed(c, [(12, 56), (22, 40), (48, 34), (74, 38), (86, 54), (74, 70), (48, 74), (22, 70)])
    _shape(ctx, p, "#9a4f9e", (12, 34, 74, 40))
    ctx.move_to(30, 46)
    ctx.curve_to(44, 40, 60, 42, 72, 48)
    ctx.curve_to(60, 60, 40, 60, 30, 46)
    ctx.close_path()
    fill(ctx, "#ffd45e", preserve=True)
    stroke(ctx, INK, 2.2)
    return 40, 60


def f16(ctx):  # おせんべい
    def p(c):
        circle(c, 48, 50, 32)
    # glazed in soy, a deep red-brown, apart from the golden hotcakes and taiyaki
    _shape(ctx, p, "#b5602c", (16, 18, 64, 64))
    for (x, y) in ((34, 36), (62, 40), (58, 66), (32, 62), (48, 30)):
        circle(ctx, x, y, 1.8)
        fill(ctx, BROWN_D)
    ctx.save()
    ctx.translate(62, 46)
    ctx.rotate(0.3)
    ctx.rectangle(-12, -14, 24, 28)
    fill(ctx, "#2f4a3a")
    ctx.restore()
    return 38, 50


def f17(ctx):  # メロンパン
    def p(c):
        c.move_to(14, 70)
        c.curve_to(10, 30, 86, 30, 82, 70)
        c.curve_to(70, 78, 26, 78, 14, 70)
        c.close_path()
    _shape(ctx, p, "#e9e07a", (12, 30, 72, 48))
    ctx.save()
    p(ctx)
    ctx.clip()
    for k in range(-5, 6):
        ctx.move_to(14 + k * 12, 24)
        ctx.line_to(54 + k * 12, 84)
        ctx.move_to(82 - k * 12, 24)
        ctx.line_to(42 - k * 12, 84)
    stroke(ctx, rgba("#b7a93f", 0.7), 2)
    ctx.restore()
    return 44, 56


def f18(ctx):  # たいやき
    def p(c):
        c.move_to(12, 52)
        c.curve_to(18, 30, 50, 26, 66, 40)
        c.line_to(84, 28)
        c.curve_to(80, 44, 80, 56, 84, 70)
        c.line_to(66, 60)
        c.curve_to(50, 76, 18, 74, 12, 52)
        c.close_path()
    _shape(ctx, p, "#e0a050", (12, 26, 72, 48))
    for (x, y) in ((40, 44), (50, 52), (40, 60), (58, 48)):
        ctx.new_path()
        ctx.arc(x, y, 5, math.pi * 0.6, math.pi * 1.4)
        stroke(ctx, rgba(BROWN, 0.7), 2)
    return 28, 48


def f19(ctx):  # おだんご
    ctx.move_to(20, 86)
    ctx.line_to(76, 14)
    stroke(ctx, INK, 6)
    ctx.move_to(20, 86)
    ctx.line_to(76, 14)
    stroke(ctx, "#e8c98e", 3)
    for (x, y, col) in ((62, 32, "#ff9db8"), (48, 50, WHITE), (34, 68, "#9bd67a")):
        def p(c, x=x, y=y):
            circle(c, x, y, 15)
        _shape(ctx, p, col, (x - 15, y - 15, 30, 30), dark=0.1)
    return 48, 50


def f20(ctx):  # ソフトクリーム
    ctx.move_to(32, 46)
    ctx.line_to(64, 46)
    ctx.line_to(48, 88)
    ctx.close_path()
    fill(ctx, "#e8b36a", preserve=True)
    stroke(ctx, INK, W)
    for k in range(3):
        ctx.move_to(36 + k * 8, 50)
        ctx.line_to(52 + k * 3, 78)
    stroke(ctx, rgba(BROWN, 0.6), 1.8)

    def p(c):
        c.move_to(26, 48)
        c.curve_to(20, 36, 32, 30, 36, 32)
        c.curve_to(32, 20, 46, 16, 50, 20)
        c.curve_to(52, 8, 62, 10, 56, 4)
        c.curve_to(70, 10, 66, 22, 62, 24)
        c.curve_to(72, 26, 76, 40, 70, 48)
        c.close_path()
    _shape(ctx, p, "#fffaf0", (20, 4, 56, 44), dark=0.06)
    return 46, 36


def f21(ctx):  # みかん
    def p(c):
        ellipse(c, 48, 52, 32, 28)
    _shape(ctx, p, "#ff9f2e", (16, 24, 64, 56))
    for (x, y) in ((34, 40), (60, 44), (52, 66), (30, 60), (66, 60)):
        circle(ctx, x, y, 1.4)
        fill(ctx, rgba(SUN_D, 0.8))
    ctx.move_to(50, 26)
    ctx.curve_to(60, 14, 72, 16, 76, 20)
    ctx.curve_to(70, 28, 58, 30, 50, 26)
    ctx.close_path()
    fill(ctx, LEAF, preserve=True)
    stroke(ctx, INK, 2.4)
    return 42, 52


def f22(ctx):  # ラムネ
    def p(c):
        c.move_to(40, 12)
        c.line_to(56, 12)
        c.line_to(56, 24)
        c.curve_to(56, 32, 70, 34, 70, 46)
        c.line_to(70, 80)
        c.curve_to(70, 86, 26, 86, 26, 80)
        c.line_to(26, 46)
        c.curve_to(26, 34, 40, 32, 40, 24)
        c.close_path()
    p(ctx)
    fill_source(ctx, linear(26, 0, 70, 0, [(0, "#7fd0ff"), (0.5, "#c9f0ff"), (1, "#5fb6f0")]), preserve=True)
    stroke(ctx, INK, W)
    circle(ctx, 48, 30, 6)
    fill(ctx, "#e8fbff", preserve=True)
    stroke(ctx, INK, 2)
    for (x, y, r) in ((38, 66, 3), (54, 58, 2.4), (44, 74, 2)):
        circle(ctx, x, y, r)
        fill(ctx, rgba(WHITE, 0.9))
    return 48, 56


def f23(ctx):  # ホットケーキ
    for k, y in enumerate((72, 58, 44)):
        def p(c, y=y):
            rounded_rect(c, 12, y - 10, 72, 20, 10)
        _shape(ctx, p, "#e7a24e", (12, y - 10, 72, 20), gloss=False)
        ctx.rectangle(16, y - 9, 64, 5)
        fill(ctx, rgba("#f7d49a", 0.9))
    ctx.move_to(20, 36)
    ctx.curve_to(30, 30, 66, 30, 76, 36)
    ctx.curve_to(74, 46, 70, 52, 68, 56)
    ctx.curve_to(64, 48, 60, 44, 56, 42)
    ctx.curve_to(40, 44, 30, 46, 20, 36)
    ctx.close_path()
    fill(ctx, "#b8641c", preserve=True)
    stroke(ctx, INK, 2)
    rounded_rect(ctx, 40, 24, 18, 12, 3)
    fill(ctx, "#fff2a0", preserve=True)
    stroke(ctx, INK, 2)
    return 40, 60


def f24(ctx):  # ひかりだけ
    glow(ctx, 48, 40, 44, AQUA, 0.55)
    rounded_rect(ctx, 38, 44, 20, 40, 8)
    fill(ctx, CREAM, preserve=True)
    stroke(ctx, INK, W)

    def p(c):
        c.move_to(12, 50)
        c.curve_to(12, 14, 84, 14, 84, 50)
        c.curve_to(70, 56, 26, 56, 12, 50)
        c.close_path()
    _shape(ctx, p, "#6ee3f0", (12, 18, 72, 38))
    for (x, y, r) in ((30, 34, 5), (52, 26, 6), (68, 38, 4)):
        circle(ctx, x, y, r)
        fill(ctx, rgba(WHITE, 0.95))
    return 46, 66


def f25(ctx):  # ほしのあめ
    # a round swirl lollipop, sky blue and white, with a gold star stuck on it: round and cool
    # where the bonus treat is a gold burst
    ctx.move_to(48, 90)
    ctx.line_to(48, 64)
    stroke(ctx, INK, 6)
    ctx.move_to(48, 90)
    ctx.line_to(48, 64)
    stroke(ctx, WHITE, 3)

    def p(c):
        circle(c, 48, 40, 28)
    _shape(ctx, p, "#dff1ff", (20, 12, 56, 56), dark=0.08, gloss=False)
    ctx.save()
    p(ctx)
    ctx.clip()
    # the swirl: a spiral ribbon from the middle out
    ctx.new_path()
    for k in range(0, 181):
        t = k / 180
        a = t * math.pi * 5.2
        r = 2 + t * 30
        x, y = 48 + math.cos(a) * r, 40 + math.sin(a) * r
        if k == 0:
            ctx.move_to(x, y)
        else:
            ctx.line_to(x, y)
    stroke(ctx, "#6fb8f0", 5.5)
    ctx.restore()
    p(ctx)
    stroke(ctx, INK, W)
    ellipse(ctx, 36, 26, 7, 4, -0.6)
    fill(ctx, rgba(WHITE, 0.8))

    def star(c):
        star_path(c, 70, 18, 13, 6, points=5, round_=0.35)
    shaded(ctx, star, GOLD, (57, 5, 26, 26), width=2.6, gloss=False)
    return 46, 44


def f26(ctx):  # つきみだんご
    rounded_rect(ctx, 16, 74, 64, 12, 3)
    fill(ctx, "#d9a46a", preserve=True)
    stroke(ctx, INK, W)
    for (x, y) in ((30, 62), (48, 62), (66, 62), (39, 44), (57, 44), (48, 27)):
        def p(c, x=x, y=y):
            circle(c, x, y, 10)
        _shape(ctx, p, WHITE, (x - 10, y - 10, 20, 20), dark=0.1)
    return 48, 48


def f27(ctx):  # かにかま
    def p(c):
        rounded_rect(c, 14, 38, 70, 26, 8)
    _shape(ctx, p, WHITE, (14, 38, 70, 26), dark=0.06, gloss=False)
    ctx.save()
    p(ctx)
    ctx.clip()
    ctx.rectangle(10, 34, 80, 12)
    fill(ctx, "#ff6b5a")
    ctx.restore()
    p(ctx)
    stroke(ctx, INK, W)
    return 36, 54


def f28(ctx):  # さくらもち
    def p(c):
        ellipse(c, 46, 54, 32, 24)
    _shape(ctx, p, "#ffb7cf", (14, 30, 64, 48))
    ctx.move_to(56, 30)
    ctx.curve_to(80, 30, 88, 56, 72, 76)
    ctx.curve_to(66, 60, 62, 44, 56, 30)
    ctx.close_path()
    fill(ctx, "#7bb35f", preserve=True)
    stroke(ctx, INK, 2.4)
    ctx.move_to(58, 34)
    ctx.curve_to(66, 46, 70, 58, 72, 72)
    stroke(ctx, rgba(LEAF_D, 0.8), 1.6)
    return 36, 52


def f29(ctx):  # おでん
    # a skewer read from its pieces: a broad grey konnyaku, a fish ball and, widest, the daikon
    # that carries the face, the stick showing at both ends and leaning, so it never stands
    # like a little person in a hat
    ctx.save()
    ctx.translate(48, 50)
    ctx.rotate(-0.45)
    ctx.scale(0.88, 0.88)
    ctx.translate(-48, -50)
    ctx.move_to(48, 94)
    ctx.line_to(48, 2)
    stroke(ctx, INK, 6)
    ctx.move_to(48, 94)
    ctx.line_to(48, 2)
    stroke(ctx, "#e8c98e", 3)

    def tri(c):
        c.move_to(48, 8)
        c.line_to(74, 32)
        c.line_to(22, 32)
        c.close_path()
    _shape(ctx, tri, "#8c8a96", (22, 8, 52, 24), gloss=False)
    for (x, y) in ((38, 26), (52, 22), (60, 28), (46, 29)):
        circle(ctx, x, y, 1.3)
        fill(ctx, INK)

    def ball(c):
        circle(c, 48, 45, 11)
    _shape(ctx, ball, "#c9a27a", (37, 34, 22, 22))

    def cyl(c):
        rounded_rect(c, 20, 58, 56, 28, 9)
    _shape(ctx, cyl, "#fff4d6", (20, 58, 56, 28), gloss=False)
    # the broth's colour soaked into the daikon's rim
    rounded_rect(ctx, 23, 79, 50, 5, 2.5)
    fill(ctx, rgba("#e0b878", 0.7))
    ctx.restore()
    # the daikon's middle, (48, 71), leaned and shrunk as above
    lean = -0.45
    return 48 - 21 * 0.88 * math.sin(lean), 50 + 21 * 0.88 * math.cos(lean)


def f30(ctx):  # ショートケーキ
    def p(c):
        c.move_to(14, 46)
        c.line_to(80, 38)
        c.line_to(80, 78)
        c.line_to(14, 82)
        c.close_path()
    _shape(ctx, p, "#fff6ec", (14, 38, 66, 44), dark=0.06, gloss=False)
    ctx.rectangle(16, 58, 62, 6)
    fill(ctx, "#ff8fa3")
    ctx.move_to(14, 46)
    ctx.line_to(80, 38)
    ctx.line_to(62, 30)
    ctx.line_to(10, 40)
    ctx.close_path()
    fill(ctx, WHITE, preserve=True)
    stroke(ctx, INK, W)
    p(ctx)
    stroke(ctx, INK, W)

    def berry(c):
        c.move_to(44, 34)
        c.curve_to(32, 30, 32, 14, 44, 12)
        c.curve_to(56, 14, 56, 30, 44, 34)
        c.close_path()
    _shape(ctx, berry, "#ff4f64", (32, 12, 24, 22))
    return 40, 66


def fbonus(ctx):  # きんのこんぺいとう
    glow(ctx, 48, 48, 48, GOLD, 0.8)

    def p(c):
        star_path(c, 48, 48, 34, 22, points=8, round_=0.9)
    _shape(ctx, p, "#ffd23f", (14, 14, 68, 68))
    for (x, y, r) in ((16, 20, 7), (82, 24, 6), (80, 74, 5)):
        sparkle(ctx, x, y, r, WHITE)
    # crown
    ctx.move_to(36, 20)
    ctx.line_to(38, 6)
    ctx.line_to(44, 14)
    ctx.line_to(48, 4)
    ctx.line_to(52, 14)
    ctx.line_to(58, 6)
    ctx.line_to(60, 20)
    ctx.close_path()
    fill(ctx, "#fff3a0", preserve=True)
    stroke(ctx, INK, 2.2)
    return 46, 50


DRAWERS = {i: globals()[f"f{i}"] for i in range(1, 31)}


def render(draw_fn, frame: int) -> Canvas:
    cv = Canvas(SIZE, SIZE)
    ctx = cv.ctx
    soft_shadow(ctx, 48, 90, 28, 5, 0.25)
    _feet(ctx, frame)
    ctx.save()
    ctx.translate(0, -3 if frame == 1 else 0)
    ctx.translate(0, -4)
    fx, fy = draw_fn(ctx)
    _dot_face(ctx, fx, fy)
    ctx.restore()
    return cv


def food_frames(food_id):
    fn = fbonus if food_id < 1 else DRAWERS[food_id]
    return [render(fn, 0), render(fn, 1)]


def food_still(food_id) -> Canvas:
    return food_frames(food_id)[0]
