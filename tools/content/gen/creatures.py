"""The twelve forms of the raised creature, drawn on a 260 x 260 canvas.

Every form is one function that draws the body in a given pose and returns where its mouth is,
so the eating pictures can put the food there. The canvas is the same for every picture of a
character (standing, walking, the two EXP-up frames and the eating pictures), with the feet on
the same ground line, so swapping pictures never shifts the creature; only the walk's hop lifts
the body, and its planted foot stays on the line.
"""

import math
from dataclasses import dataclass, replace

import cairo

from .art import (AQUA, AQUA_L, CORAL, CORAL_D, CREAM, GOLD, GOLD_D, INK, LAV, MOON, PINK, SKY,
                  SKY_D, SUN, SUN_D, TEAL, TEAL_D, WHITE, Canvas, circle, darker, draw_text,
                  ellipse, fill, fill_source, glow, heart_path, linear, radial, rgba,
                  rounded_rect, shaded, smooth_closed, smooth_open, soft_shadow, sparkle,
                  star_path, stroke)

SIZE = 260
GROUND = 238
OUT = 5.0  # outline width


@dataclass(frozen=True)
class Pose:
    dy: float = 0.0
    sx: float = 1.0
    sy: float = 1.0
    eyes: str = "open"      # open, happy, closed, star
    mouth: str = "smile"    # smile, open, big, chew, grin
    cheeks: float = 1.0
    arms: float = 0.0       # 0 resting, 1 raised
    step: int = 0           # walk phase
    aura: bool = False
    tilt: float = 0.0


POSES = {
    "stand": Pose(),
    # The walk swaps this with "stand", so it must read as a step on its own: the body pushes
    # up and stretches, one foot swings high, the other stays on the ground.
    "walk": Pose(dy=-14, sx=0.95, sy=1.06, step=1, mouth="open", arms=0.45, tilt=0.03),
    "exp1": Pose(dy=-16, sx=0.96, sy=1.05, eyes="star", mouth="grin", arms=1.0),
    "exp2": Pose(dy=-5, sx=1.04, sy=0.97, eyes="happy", mouth="grin", arms=0.6, aura=True),
    "eat1": Pose(dy=-2, eyes="closed", mouth="big", arms=0.4, tilt=-0.04),
    "eat2": Pose(sx=1.04, sy=0.97, eyes="happy", mouth="chew", cheeks=1.7),
    "eat3": Pose(dy=-6, eyes="star", mouth="grin", arms=0.8),
}


# ---------------------------------------------------------------- faces


def face(ctx, cx, cy, s, pose: Pose, gap=22.0, eye_col=INK, ring=None, blush=PINK, mouth_dy=15.0):
    """Draws eyes, cheeks and mouth; returns the mouth centre."""
    for side in (-1, 1):
        ex = cx + side * gap * s
        if pose.cheeks > 0:
            ellipse(ctx, ex + side * 9 * s, cy + 11 * s, 9 * s * pose.cheeks, 5.5 * s * pose.cheeks)
            fill(ctx, rgba(blush, 0.75))
        _eye(ctx, ex, cy, s, pose.eyes, eye_col, ring)
    my = cy + mouth_dy * s
    _mouth(ctx, cx, my, s, pose.mouth)
    return cx, my


def _eye(ctx, x, y, s, kind, col, ring):
    if kind == "open" or kind == "star":
        if ring:
            ellipse(ctx, x, y, 9.5 * s, 11.5 * s)
            fill(ctx, ring)
        ellipse(ctx, x, y, 7.2 * s, 9.2 * s)
        fill(ctx, col)
        if kind == "star":
            sparkle(ctx, x - 1.5 * s, y - 2.5 * s, 6.5 * s)
            circle(ctx, x + 2.5 * s, y + 4 * s, 1.5 * s)
            fill(ctx, WHITE)
        else:
            circle(ctx, x - 2.2 * s, y - 3.2 * s, 3.0 * s)
            fill(ctx, WHITE)
            circle(ctx, x + 2.4 * s, y + 3.4 * s, 1.5 * s)
            fill(ctx, WHITE)
    elif kind == "happy":
        ctx.new_path()
        ctx.arc(x, y + 3 * s, 7 * s, math.pi * 1.1, math.pi * 1.9)
        stroke(ctx, col, 3.6 * s)
    elif kind == "closed":
        ctx.new_path()
        ctx.move_to(x - 7 * s, y - 3 * s)
        ctx.line_to(x + 5 * s, y + 1 * s)
        ctx.line_to(x - 7 * s, y + 5 * s)
        if x < 130:
            ctx.new_path()
            ctx.move_to(x - 6 * s, y - 4 * s)
            ctx.line_to(x + 6 * s, y + 0.5 * s)
            ctx.line_to(x - 6 * s, y + 5 * s)
        else:
            ctx.new_path()
            ctx.move_to(x + 6 * s, y - 4 * s)
            ctx.line_to(x - 6 * s, y + 0.5 * s)
            ctx.line_to(x + 6 * s, y + 5 * s)
        stroke(ctx, col, 3.4 * s)


MOUTH_DARK = "#7a2e48"
TONGUE = "#ff8fa3"


def _mouth(ctx, x, y, s, kind):
    ctx.new_path()
    if kind == "smile":
        ctx.arc(x, y - 4 * s, 6 * s, math.pi * 0.2, math.pi * 0.8)
        stroke(ctx, INK, 3.0 * s)
    elif kind == "open":
        ctx.move_to(x - 6 * s, y - 2 * s)
        ctx.curve_to(x - 5 * s, y + 7 * s, x + 5 * s, y + 7 * s, x + 6 * s, y - 2 * s)
        ctx.close_path()
        fill(ctx, MOUTH_DARK, preserve=True)
        stroke(ctx, INK, 2.6 * s)
        ellipse(ctx, x, y + 3 * s, 3.2 * s, 1.8 * s)
        fill(ctx, TONGUE)
    elif kind == "grin":
        ctx.move_to(x - 10 * s, y - 3 * s)
        ctx.curve_to(x - 8 * s, y + 10 * s, x + 8 * s, y + 10 * s, x + 10 * s, y - 3 * s)
        ctx.close_path()
        fill(ctx, MOUTH_DARK, preserve=True)
        stroke(ctx, INK, 2.8 * s)
        ellipse(ctx, x, y + 4.5 * s, 5 * s, 2.6 * s)
        fill(ctx, TONGUE)
    elif kind == "big":
        ellipse(ctx, x, y + 2 * s, 12 * s, 10 * s)
        fill(ctx, MOUTH_DARK, preserve=True)
        stroke(ctx, INK, 3.0 * s)
        ellipse(ctx, x, y + 7 * s, 6.5 * s, 3.2 * s)
        fill(ctx, TONGUE)
    elif kind == "chew":
        ctx.move_to(x - 8 * s, y - 2 * s)
        ctx.curve_to(x - 6 * s, y + 4 * s, x - 1 * s, y + 4 * s, x, y - 1 * s)
        ctx.curve_to(x + 1 * s, y + 4 * s, x + 6 * s, y + 4 * s, x + 8 * s, y - 2 * s)
        stroke(ctx, INK, 3.0 * s)


# ---------------------------------------------------------------- shared parts


def _pose_transform(ctx, pose: Pose, pivot_y=GROUND):
    ctx.translate(SIZE / 2, pivot_y + pose.dy)
    ctx.rotate(pose.tilt)
    ctx.scale(pose.sx, pose.sy)
    ctx.translate(-SIZE / 2, -pivot_y)


def _foot(ctx, x, y, rx=13, ry=8, col=TEAL_D):
    ellipse(ctx, x, y, rx, ry)
    fill(ctx, col, preserve=True)
    stroke(ctx, INK, OUT * 0.8)


def _ground_y(pose: Pose, y):
    """The y inside the pose transform that lands on y of the canvas, so a planted foot stays
    on the ground while the body rises."""
    return GROUND + (y - GROUND - pose.dy) / pose.sy


def _feet(ctx, pose: Pose, xl, xr, y, rx=13, ry=8, col=TEAL_D):
    """Two feet at y, drawn behind the body. In the walk the right stays planted and the left
    swings up in front of the body: call the returned function once the body is drawn."""
    if not pose.step:
        _foot(ctx, xl, y, rx, ry, col)
        _foot(ctx, xr, y, rx, ry, col)
        return lambda: None
    _foot(ctx, xr + 4, _ground_y(pose, y), rx * 1.05, ry, col)

    def lifted():
        ctx.save()
        ctx.translate(xl - 6, y - 8)
        ctx.rotate(-0.5)
        _foot(ctx, 0, 0, rx, ry, col)
        ctx.restore()

    return lifted


def _arm(ctx, x, y, side, raise_, length=26, width=11, col=TEAL, angle_down=0.6, angle_up=-0.9):
    """A stubby limb from the shoulder (x, y); side -1 left, +1 right."""
    a = angle_down + (angle_up - angle_down) * raise_
    dx = math.cos(a) * length * side
    dy = math.sin(a) * length
    ctx.save()
    ctx.translate(x, y)
    ctx.rotate(math.atan2(dy, dx))
    ellipse(ctx, length * 0.55, 0, length * 0.62, width)
    fill(ctx, col, preserve=True)
    stroke(ctx, INK, OUT * 0.8)
    ctx.restore()


def _sparkles_around(ctx, cx, cy, r, n=6, size=9, col=GOLD, phase=0.0):
    for i in range(n):
        a = phase + i * 2 * math.pi / n
        sparkle(ctx, cx + math.cos(a) * r, cy + math.sin(a) * r * 0.85, size * (0.7 + 0.3 * (i % 2)), col)


def _aura(ctx, cx, cy, r, col=GOLD):
    glow(ctx, cx, cy, r, col, 0.55)


# ---------------------------------------------------------------- the forms


def draw_1(cv, pose: Pose):
    """しずく: a glowing droplet."""
    ctx = cv.ctx
    glow(ctx, 130, 178, 95, AQUA, 0.45)
    ctx.save()
    _pose_transform(ctx, pose)
    top, cy, r = 98, 182, 56

    def body(c):
        pts = [(130, top)]
        for i in range(0, 15):
            a = math.radians(-38 + i * (256 / 14))
            pts.append((130 + r * math.cos(a), cy + r * math.sin(a) * 1.0))
        smooth_closed(c, pts, tension=0.9)

    shaded(ctx, body, "#7fdff0", (74, top, 112, 140), width=OUT)
    ctx.save()
    body(ctx)
    ctx.clip()
    ellipse(ctx, 130, 222, 40, 14)
    fill(ctx, rgba(WHITE, 0.25))
    ctx.restore()
    sparkle(ctx, 160, 150, 7, WHITE, 0.9)
    m = face(ctx, 130, 188, 1.0, pose, gap=20)
    mouth = ctx.user_to_device(*m)
    ctx.restore()
    return mouth


def draw_2(cv, pose: Pose):
    """ちびひれ: the droplet grows fins and two feet."""
    ctx = cv.ctx
    ctx.save()
    _pose_transform(ctx, pose)
    base = "#5fd4c9"
    # tail fin behind
    ctx.move_to(176, 200)
    ctx.curve_to(205, 196, 222, 176, 218, 160)
    ctx.curve_to(212, 182, 200, 186, 180, 184)
    ctx.close_path()
    fill(ctx, TEAL, preserve=True)
    stroke(ctx, INK, OUT * 0.8)
    lift = _feet(ctx, pose, 106, 154, GROUND - 4, 15, 9, TEAL_D)
    for side in (-1, 1):
        _fin(ctx, 130 + side * 60, 178, side, pose.arms, base)

    def body(c):
        pts = [(130, 104), (150, 118)]
        for i in range(0, 13):
            a = math.radians(-40 + i * 20)
            pts.append((130 + 64 * math.cos(a), 176 + 56 * math.sin(a)))
        pts.append((110, 118))
        smooth_closed(c, pts, tension=0.95)

    shaded(ctx, body, base, (66, 104, 128, 128), width=OUT)
    ctx.save()
    body(ctx)
    ctx.clip()
    ellipse(ctx, 130, 210, 40, 28)
    fill(ctx, rgba(CREAM, 0.9))
    ctx.restore()
    # the curl on the head
    ctx.new_path()
    ctx.move_to(130, 106)
    ctx.curve_to(126, 88, 146, 82, 148, 94)
    ctx.curve_to(149, 102, 138, 102, 139, 95)
    stroke(ctx, INK, OUT)
    ctx.move_to(130, 106)
    ctx.curve_to(126, 88, 146, 82, 148, 94)
    ctx.curve_to(149, 102, 138, 102, 139, 95)
    stroke(ctx, base, OUT * 0.5)
    lift()
    m = face(ctx, 130, 168, 1.05, pose, gap=22)
    mouth = ctx.user_to_device(*m)
    ctx.restore()
    return mouth


def _fin(ctx, x, y, side, raise_, col):
    a = 0.5 - 1.4 * raise_
    ctx.save()
    ctx.translate(x, y)
    ctx.scale(side, 1)
    ctx.rotate(a)
    ctx.move_to(-4, -10)
    ctx.curve_to(18, -18, 36, -4, 34, 12)
    ctx.curve_to(24, 8, 12, 12, -2, 10)
    ctx.close_path()
    fill(ctx, col, preserve=True)
    stroke(ctx, INK, OUT * 0.8)
    ctx.restore()


def draw_3(cv, pose: Pose):
    """ふわクラゲ: a jelly with glowing threads."""
    ctx = cv.ctx
    glow(ctx, 130, 130, 110, LAV, 0.35)
    ctx.save()
    _pose_transform(ctx, pose, pivot_y=150)
    base = "#c6b2f8"
    # threads
    spread = 1.0 + 0.5 * pose.arms
    for i, x0 in enumerate((92, 111, 130, 149, 168)):
        ph = (i + pose.step) % 2
        pts = []
        for k in range(6):
            t = k / 5
            x = 130 + (x0 - 130) * (1 + 0.5 * t * (spread - 1) + 0.15 * t) + math.sin(t * 5 + ph * 2.4) * 7
            y = 146 + t * 82 - pose.arms * 14 * t * t
            pts.append((x, y))
        ctx.new_path()
        smooth_open(ctx, pts)
        stroke(ctx, INK, 12)
        ctx.new_path()
        smooth_open(ctx, pts)
        stroke(ctx, "#e6dcff", 6)
        circle(ctx, pts[-1][0], pts[-1][1], 5)
        fill(ctx, PINK, preserve=True)
        stroke(ctx, INK, 2.5)

    def bell(c):
        c.move_to(58, 140)
        c.curve_to(52, 74, 94, 52, 130, 52)
        c.curve_to(166, 52, 208, 74, 202, 140)
        for k in range(6):
            x1 = 202 - (k + 0.5) * 24
            x2 = 202 - (k + 1) * 24
            c.curve_to(x1 + 6, 152, x1 - 6, 152, x2, 140)
        c.close_path()

    shaded(ctx, bell, base, (58, 52, 144, 100), width=OUT)
    ctx.save()
    bell(ctx)
    ctx.clip()
    ellipse(ctx, 130, 142, 72, 14)
    fill(ctx, rgba(PINK, 0.6))
    for (x, y, r) in ((84, 96, 5), (176, 100, 6), (158, 70, 4), (100, 68, 3.5)):
        glow(ctx, x, y, r * 3, WHITE, 0.7)
        circle(ctx, x, y, r)
        fill(ctx, rgba(WHITE, 0.9))
    ctx.restore()
    m = face(ctx, 130, 106, 1.0, pose, gap=24)
    mouth = ctx.user_to_device(*m)
    ctx.restore()
    return mouth


def draw_4(cv, pose: Pose):
    """もこもこ: a round fluffball with small wings."""
    ctx = cv.ctx
    ctx.save()
    _pose_transform(ctx, pose)
    base = "#fff1f4"
    for side in (-1, 1):
        _wing(ctx, 130 + side * 62, 142, side, pose.arms)
    lift = _feet(ctx, pose, 110, 150, GROUND - 5, 13, 8, "#f59ab5")

    def body(c):
        from .art import bumpy_circle
        bumpy_circle(c, 130, 166, 70, bumps=16, depth=0.09)

    body(ctx)
    g = radial(104, 130, 110, [(0, WHITE), (0.5, base), (1, "#f7b9cc")])
    fill_source(ctx, g, preserve=True)
    stroke(ctx, INK, OUT)
    # fluffy texture
    for (x, y) in ((92, 196), (168, 200), (130, 214), (176, 150), (86, 150)):
        ctx.new_path()
        ctx.arc(x, y, 9, math.pi * 1.1, math.pi * 1.9)
        stroke(ctx, rgba("#f2a7bf", 0.8), 2.5)
    # honey curl
    ctx.new_path()
    ctx.move_to(128, 98)
    ctx.curve_to(118, 76, 142, 66, 150, 80)
    ctx.curve_to(156, 92, 138, 96, 138, 86)
    stroke(ctx, INK, OUT + 2)
    ctx.move_to(128, 98)
    ctx.curve_to(118, 76, 142, 66, 150, 80)
    ctx.curve_to(156, 92, 138, 96, 138, 86)
    stroke(ctx, GOLD, OUT - 1)
    lift()
    m = face(ctx, 130, 168, 1.1, pose, gap=23)
    mouth = ctx.user_to_device(*m)
    ctx.restore()
    return mouth


def _wing(ctx, x, y, side, raise_):
    ctx.save()
    ctx.translate(x, y)
    ctx.scale(side, 1)
    ctx.rotate(-0.2 - 0.9 * raise_)
    ctx.move_to(0, 10)
    ctx.curve_to(10, -20, 40, -30, 50, -18)
    ctx.curve_to(44, -10, 48, -4, 40, 2)
    ctx.curve_to(36, 8, 38, 12, 28, 16)
    ctx.curve_to(18, 20, 8, 20, 0, 10)
    ctx.close_path()
    fill(ctx, WHITE, preserve=True)
    stroke(ctx, INK, OUT * 0.8)
    ctx.move_to(14, 6)
    ctx.curve_to(22, -4, 32, -10, 40, -12)
    stroke(ctx, rgba(PINK, 0.9), 2.5)
    ctx.restore()


def draw_5(cv, pose: Pose):
    """ぽかぽか: a round, low hot-spring bun, rosy from the chilli, a towel folded on its head
    and steam rising from it."""
    ctx = cv.ctx
    ctx.save()
    _pose_transform(ctx, pose)
    base = "#f27c93"
    dark = "#c9516d"
    warm = "#ffd9c4"
    # steam curling up from the towel; it billows when the bun is pleased
    puff = 1.0 + 0.25 * pose.arms
    sway = 6 if pose.step else 0
    for k, (x0, h) in enumerate(((104, 46), (130, 60), (156, 46))):
        pts = []
        for i in range(6):
            t = i / 5
            side = 1 if k % 2 else -1
            pts.append((x0 + math.sin(t * 5.5 + k * 1.3) * 8 * side + sway * t,
                        112 - t * h * puff))
        for col, width in ((rgba(INK, 0.55), 11), (WHITE, 6)):
            ctx.new_path()
            smooth_open(ctx, pts)
            stroke(ctx, col, width)
    lift = _feet(ctx, pose, 96, 164, GROUND - 5, 17, 9, dark)
    # ears
    for side in (-1, 1):
        circle(ctx, 130 + side * 58, 134, 17)
        fill(ctx, base, preserve=True)
        stroke(ctx, INK, OUT * 0.8)
        circle(ctx, 130 + side * 58, 134, 8)
        fill(ctx, "#ffb3bf")

    def body(c):
        pts = [(130, 118), (178, 124), (208, 152), (218, 192), (204, 226), (130, 236),
               (56, 226), (42, 192), (52, 152), (82, 124)]
        smooth_closed(c, pts)

    shaded(ctx, body, base, (42, 118, 176, 118), width=OUT)
    ctx.save()
    body(ctx)
    ctx.clip()
    ellipse(ctx, 130, 232, 62, 28)
    fill(ctx, rgba(warm, 0.95))
    # warm freckles, like embers under the skin
    for (x, y, r) in ((62, 172, 4), (70, 190, 3), (198, 172, 4), (190, 190, 3)):
        circle(ctx, x, y, r)
        fill(ctx, rgba("#ffd0a0", 0.9))
    ctx.restore()
    # little paws on the sides
    for side in (-1, 1):
        _arm(ctx, 130 + side * 78, 196, side, pose.arms, 20, 10, base)
    # the folded towel, aqua stripes like the bath's tiles
    ctx.save()
    ctx.translate(132, 118)
    ctx.rotate(-0.08)
    rounded_rect(ctx, -34, -11, 68, 22, 8)
    fill(ctx, WHITE, preserve=True)
    stroke(ctx, INK, OUT * 0.7)
    for x in (-18, 0, 18):
        ctx.rectangle(x - 3, -9, 6, 18)
        fill(ctx, rgba(AQUA, 0.9))
    ctx.restore()
    lift()
    m = face(ctx, 130, 178, 1.15, pose, gap=32, blush=CORAL)
    mouth = ctx.user_to_device(*m)
    ctx.restore()
    return mouth


def draw_6(cv, pose: Pose):
    """ともしび: a sea slug carrying a lantern."""
    ctx = cv.ctx
    ctx.save()
    _pose_transform(ctx, pose)
    base = "#5f82ea"
    lx, ly = 76 - 8 * pose.arms, 64 - 10 * pose.arms
    # antenna
    ctx.new_path()
    ctx.move_to(124, 120)
    ctx.curve_to(120, 70, 96, 46, lx + 6, ly - 10)
    stroke(ctx, INK, 9)
    ctx.move_to(124, 120)
    ctx.curve_to(120, 70, 96, 46, lx + 6, ly - 10)
    stroke(ctx, base, 4)
    # frills
    for side in (-1, 1):
        ctx.save()
        ctx.translate(130, 200)
        ctx.scale(side, 1)
        ctx.move_to(30, -40)
        ctx.curve_to(70, -50, 96, -30, 92, -6)
        ctx.curve_to(98, 8, 86, 24, 70, 22)
        ctx.curve_to(64, 34, 40, 34, 30, 20)
        ctx.close_path()
        fill(ctx, "#ea8ad8", preserve=True)
        stroke(ctx, INK, OUT * 0.8)
        ctx.restore()
    wave = 12 if pose.step else 0

    def body(c):
        pts = [(130, 108), (166, 118), (186, 150), (206, 200 - wave), (190, 232), (130, 238),
               (70, 232), (54, 200 + wave), (74, 150), (94, 118)]
        smooth_closed(c, pts)

    shaded(ctx, body, base, (54, 108, 152, 130), width=OUT)
    ctx.save()
    body(ctx)
    ctx.clip()
    for (x, y, r) in ((92, 150, 6), (170, 146, 7), (180, 200, 5), (78, 206, 5), (150, 120, 4)):
        circle(ctx, x, y, r)
        fill(ctx, rgba(AQUA_L, 0.9))
    ellipse(ctx, 130, 222, 52, 18)
    fill(ctx, rgba("#9ab3ff", 0.8))
    ctx.restore()
    # horns
    for side in (-1, 1):
        ellipse(ctx, 130 + side * 22, 112, 6, 12, side * 0.3)
        fill(ctx, base, preserve=True)
        stroke(ctx, INK, OUT * 0.7)
    # lantern
    glow(ctx, lx, ly, 60, GOLD, 0.7)
    circle(ctx, lx, ly, 19)
    fill_source(ctx, radial(lx - 5, ly - 6, 22, [(0, "#fffbe0"), (0.6, GOLD), (1, SUN)]), preserve=True)
    stroke(ctx, INK, OUT * 0.8)
    sparkle(ctx, lx - 6, ly - 6, 6)
    m = face(ctx, 130, 168, 1.1, pose, gap=26, ring=rgba(WHITE, 0.9))
    mouth = ctx.user_to_device(*m)
    ctx.restore()
    return mouth


def draw_7(cv, pose: Pose):
    """あわどり: a bird of sea foam with bubble wings."""
    ctx = cv.ctx
    ctx.save()
    _pose_transform(ctx, pose)
    base = "#eaf8ff"
    def leg(fx, up):
        if up:
            fx, y, lift, top = fx - 10, GROUND - 14, -0.5, -14.0
        else:
            fx, y, lift = fx + (4 if pose.step else 0), _ground_y(pose, GROUND - 2), 0.0
            top = GROUND - 16 - y
        ctx.save()
        ctx.translate(fx, y)
        ctx.rotate(lift)
        for col, width in ((INK, 8), (SUN, 4)):
            ctx.new_path()
            for d in (-8, 0, 8):
                ctx.move_to(0, top)
                ctx.line_to(d, 0)
            stroke(ctx, col, width)
        ctx.restore()

    # in the walk the left leg swings up in front of the body, drawn after it
    if not pose.step:
        leg(112, False)
    leg(148, False)
    # tail bubbles
    for (x, y, r) in ((192, 210, 14), (208, 192, 10), (214, 174, 7)):
        _bubble(ctx, x, y, r)
    for side in (-1, 1):
        _bubble_wing(ctx, 130 + side * 58, 160, side, pose.arms)

    def body(c):
        pts = [(130, 96), (172, 110), (192, 156), (182, 206), (130, 230), (78, 206), (68, 156),
               (88, 110)]
        smooth_closed(c, pts)

    shaded(ctx, body, base, (68, 96, 124, 134), width=OUT, dark=0.12)
    ctx.save()
    body(ctx)
    ctx.clip()
    ellipse(ctx, 130, 206, 40, 26)
    fill(ctx, rgba(SKY, 0.45))
    ctx.restore()
    for (x, y, r) in ((112, 92, 10), (132, 82, 13), (152, 94, 9)):
        _bubble(ctx, x, y, r)
    if pose.step:
        leg(112, True)
    m = face(ctx, 130, 150, 1.05, pose, gap=24, mouth_dy=24)
    # beak over the mouth
    mx, my = m
    if pose.mouth in ("big", "grin", "open"):
        ctx.move_to(mx - 12, my - 10)
        ctx.line_to(mx + 12, my - 10)
        ctx.line_to(mx, my - 22)
        ctx.close_path()
        fill(ctx, SUN, preserve=True)
        stroke(ctx, INK, 3)
    else:
        ctx.move_to(mx - 11, my - 8)
        ctx.line_to(mx + 11, my - 8)
        ctx.line_to(mx, my + 6)
        ctx.close_path()
        fill(ctx, SUN, preserve=True)
        stroke(ctx, INK, 3)
    mouth = ctx.user_to_device(*m)
    ctx.restore()
    return mouth


def _bubble(ctx, x, y, r):
    circle(ctx, x, y, r)
    fill_source(ctx, radial(x - r * 0.3, y - r * 0.3, r * 1.1, [(0, rgba(WHITE, 0.9)), (0.6, rgba(AQUA_L, 0.7)), (1, rgba(AQUA, 0.8))]), preserve=True)
    stroke(ctx, INK, max(2.0, r * 0.22))
    ellipse(ctx, x - r * 0.35, y - r * 0.35, r * 0.3, r * 0.2, -0.6)
    fill(ctx, WHITE)


def _bubble_wing(ctx, x, y, side, raise_):
    ctx.save()
    ctx.translate(x, y)
    ctx.scale(side, 1)
    ctx.rotate(0.3 - 1.2 * raise_)
    for (bx, by, r) in ((14, -6, 16), (34, -18, 13), (48, -34, 10), (30, 6, 11), (50, -8, 9)):
        _bubble(ctx, bx, by, r)
    ctx.restore()


def _whale(ctx, pose, base, belly, x0, x1, ytop, ybot, tail_col, fin_col):
    """A round whale facing left, with a big head and a body tapering to a raised fluke;
    returns the face centre."""
    cy = (ytop + ybot) / 2
    h = ybot - ytop
    L = x1 - x0
    flap = -12 * pose.arms - (16 if pose.step else 0)
    # tail stock and fluke
    bx, by = x0 + L * 0.84, cy - h * 0.12
    tx, ty = x1 - 4, ytop - 6 + flap
    ctx.move_to(bx - 14, by - 10)
    ctx.curve_to(bx + 8, by - 18, tx - 16, ty + 30, tx - 8, ty + 14)
    ctx.curve_to(tx - 26, ty + 4, tx - 22, ty - 16, tx - 12, ty - 20)
    ctx.curve_to(tx - 4, ty - 8, tx + 2, ty - 2, tx + 4, ty + 2)
    ctx.curve_to(tx + 14, ty - 8, tx + 26, ty - 6, tx + 26, ty + 6)
    ctx.curve_to(tx + 12, ty + 12, tx + 2, ty + 30, bx + 8, by + 26)
    ctx.curve_to(bx, by + 22, bx - 10, by + 16, bx - 14, by + 10)
    ctx.close_path()
    fill(ctx, tail_col, preserve=True)
    stroke(ctx, INK, OUT)

    def body(c):
        pts = [(x0, cy + h * 0.08), (x0 + L * 0.08, ytop + h * 0.16), (x0 + L * 0.32, ytop),
               (x0 + L * 0.6, ytop + h * 0.1), (x0 + L * 0.82, cy - h * 0.16),
               (x0 + L * 0.86, cy + h * 0.04), (x0 + L * 0.66, ybot - h * 0.1),
               (x0 + L * 0.36, ybot), (x0 + L * 0.1, ybot - h * 0.14)]
        smooth_closed(c, pts)

    shaded(ctx, body, base, (x0, ytop, L * 0.86, h), width=OUT, dark=0.12)
    ctx.save()
    body(ctx)
    ctx.clip()
    ellipse(ctx, x0 + L * 0.36, ybot + h * 0.02, L * 0.38, h * 0.3)
    fill(ctx, belly)
    for k in range(4):
        xx = x0 + L * 0.2 + k * 16
        ctx.move_to(xx, ybot - h * 0.2)
        ctx.line_to(xx + 3, ybot)
    stroke(ctx, rgba(darker(belly, 0.15), 0.7), 2.5)
    ctx.restore()
    # side fin
    fx, fy = x0 + L * 0.42, cy + h * 0.3
    ctx.save()
    ctx.translate(fx, fy)
    ctx.rotate(1.9 + 0.9 * pose.arms)
    ctx.move_to(0, -6)
    ctx.curve_to(14, -10, 30, -2, 34, 8)
    ctx.curve_to(22, 12, 8, 8, 0, 6)
    ctx.close_path()
    fill(ctx, fin_col, preserve=True)
    stroke(ctx, INK, OUT * 0.8)
    ctx.restore()
    return x0 + L * 0.27, cy - h * 0.02


def draw_8(cv, pose: Pose):
    """くもくじら: a small whale of cloud that swims in the sky."""
    ctx = cv.ctx
    ctx.save()
    _pose_transform(ctx, pose, pivot_y=170)
    base = "#f4f9ff"
    # cloud spout
    for (x, y, r) in ((96, 70, 14), (112, 60, 16), (128, 68, 13), (110, 76, 12)):
        circle(ctx, x, y, r + 3)
        fill(ctx, INK)
    for (x, y, r) in ((96, 70, 14), (112, 60, 16), (128, 68, 13), (110, 76, 12)):
        circle(ctx, x, y, r)
        fill(ctx, WHITE)
    ctx.move_to(110, 88)
    ctx.line_to(110, 104)
    stroke(ctx, INK, 4)
    fx, fy = _whale(ctx, pose, base, "#cfe6ff", 30, 222, 112, 228, "#dcebff", "#cfe2ff")
    # cloud puffs on the back
    for (x, y, r) in ((124, 116, 14), (148, 124, 12), (102, 114, 11)):
        circle(ctx, x, y, r)
        fill(ctx, WHITE, preserve=True)
        stroke(ctx, rgba(SKY_D, 0.5), 2)
    m = face(ctx, fx + 6, fy, 1.05, pose, gap=20)
    mouth = ctx.user_to_device(*m)
    ctx.restore()
    return mouth


def draw_9(cv, pose: Pose):
    """とうだいさま: the lighthouse guardian of the cape."""
    ctx = cv.ctx
    ctx.save()
    _pose_transform(ctx, pose)
    # beams
    for side in (-1, 1):
        ctx.move_to(130, 62)
        ctx.line_to(130 + side * 130, 30)
        ctx.line_to(130 + side * 130, 98)
        ctx.close_path()
        fill_source(ctx, linear(130, 62, 130 + side * 130, 62, [(0, rgba(GOLD, 0.55)), (1, rgba(GOLD, 0))]))
    glow(ctx, 130, 64, 70, GOLD, 0.6)
    lift = _feet(ctx, pose, 102, 158, GROUND - 5, 18, 10, CORAL_D)
    for side in (-1, 1):
        _arm(ctx, 130 + side * 50, 160, side, pose.arms, 28, 11, CREAM)

    def body(c):
        c.move_to(92, 96)
        c.line_to(168, 96)
        c.curve_to(178, 150, 190, 190, 192, 214)
        c.curve_to(194, 236, 66, 236, 68, 214)
        c.curve_to(70, 190, 82, 150, 92, 96)
        c.close_path()

    shaded(ctx, body, CREAM, (68, 96, 124, 140), width=OUT, gloss=False)
    ctx.save()
    body(ctx)
    ctx.clip()
    for y0 in (176, 214):
        ctx.rectangle(40, y0, 180, 22)
        fill(ctx, CORAL)
    ctx.rectangle(40, 96, 180, 12)
    fill(ctx, CORAL)
    ctx.restore()
    body(ctx)
    stroke(ctx, INK, OUT)
    # gallery rail
    ctx.rectangle(84, 90, 92, 10)
    fill(ctx, CORAL_D, preserve=True)
    stroke(ctx, INK, OUT * 0.7)
    # lamp room
    ctx.rectangle(102, 50, 56, 42)
    fill_source(ctx, radial(130, 70, 40, [(0, "#fffbe0"), (0.7, GOLD), (1, SUN)]), preserve=True)
    stroke(ctx, INK, OUT * 0.8)
    for x in (116, 130, 144):
        ctx.move_to(x, 50)
        ctx.line_to(x, 92)
    stroke(ctx, rgba(SUN_D, 0.7), 2)
    # roof
    ctx.move_to(96, 52)
    ctx.curve_to(104, 24, 156, 24, 164, 52)
    ctx.close_path()
    fill(ctx, CORAL_D, preserve=True)
    stroke(ctx, INK, OUT * 0.8)
    circle(ctx, 130, 26, 6)
    fill(ctx, GOLD, preserve=True)
    stroke(ctx, INK, 3)
    sparkle(ctx, 118, 64, 8)
    lift()
    m = face(ctx, 130, 138, 1.2, pose, gap=22, blush=CORAL)
    mouth = ctx.user_to_device(*m)
    ctx.restore()
    return mouth


def draw_10(cv, pose: Pose):
    """ほしくじら: the whale that swims up into the night sky. It rises upright, its body a patch
    of starry sky carrying its own constellation, a fountain of stardust from its blowhole, its
    tail curled round beside it (it curls up by the player at mealtimes), its broad fins spread
    like wings. Unlike the cloud whale it came from, it no longer swims level."""
    ctx = cv.ctx
    glow(ctx, 130, 148, 118, "#8fa0ff", 0.38)
    ctx.save()
    _pose_transform(ctx, pose, pivot_y=210)
    base, deep, belly = "#4a4fc0", "#262a78", "#d9dcff"
    # The stardust fountain fans wider as the fins rise.
    fan = 1.0 + 0.3 * pose.arms
    for (a, r, size) in ((-0.7, 30, 6), (-0.35, 38, 7.5), (0.0, 42, 9), (0.35, 38, 7.5), (0.7, 30, 6)):
        x = 130 + math.sin(a * fan) * r * 1.1
        y = 76 - math.cos(a * fan) * r * 0.85
        glow(ctx, x, y, size * 2.4, GOLD, 0.45)
        star_path(ctx, x, y, size, size * 0.45, round_=0.4)
        fill(ctx, GOLD, preserve=True)
        stroke(ctx, INK, 2.2)
    ctx.move_to(130, 74)
    ctx.line_to(130, 60)
    stroke(ctx, INK, 6)
    ctx.move_to(130, 74)
    ctx.line_to(130, 60)
    stroke(ctx, MOON, 2.5)
    # The tail: from the body's foot it curls round to the right and lifts its fluke beside
    # the body, flicking it higher in the walk.
    flick = -8 * pose.arms - (12 if pose.step else 0)
    fx, fy = 224, 194 + flick
    ctx.move_to(112, 214)
    ctx.curve_to(140, 246, 196, 242, fx - 8, fy + 24)
    ctx.curve_to(fx - 8, fy + 16, fx - 8, fy + 10, fx - 10, fy + 6)
    ctx.curve_to(fx - 26, fy + 2, fx - 34, fy - 16, fx - 28, fy - 28)
    ctx.curve_to(fx - 16, fy - 18, fx - 6, fy - 10, fx - 2, fy - 4)
    ctx.curve_to(fx + 2, fy - 18, fx + 14, fy - 32, fx + 28, fy - 30)
    ctx.curve_to(fx + 26, fy - 12, fx + 18, fy + 2, fx + 6, fy + 10)
    ctx.curve_to(fx + 6, fy + 30, fx - 8, fy + 52, 172, 236)
    ctx.curve_to(150, 246, 130, 240, 120, 222)
    ctx.close_path()
    fill_source(ctx, linear(120, 236, fx + 20, fy - 30, [(0, deep), (1, "#6268dc")]), preserve=True)
    stroke(ctx, INK, OUT)
    for k, (x, y) in enumerate(((160, 232), (fx - 20, fy - 14), (fx + 16, fy - 20))):
        sparkle(ctx, x, y, 5 + k % 2 * 2, MOON, 0.9)
    # The fins, behind the body: down and out at rest, raised like wings.
    for side in (-1, 1):
        _star_fin(ctx, 130 + side * 52, 146, side, pose.arms, base)

    def body(c):
        pts = [(130, 70), (168, 82), (190, 122), (188, 170), (170, 208), (130, 224), (90, 208),
               (72, 170), (70, 122), (92, 82)]
        smooth_closed(c, pts)

    body(ctx)
    fill_source(ctx, radial(108, 96, 150, [(0, "#7c82ee"), (0.45, base), (1, deep)]), preserve=True)
    stroke(ctx, INK, OUT)
    ctx.save()
    body(ctx)
    ctx.clip()
    # the pale belly with its grooves, seen from the front
    ellipse(ctx, 130, 204, 44, 50)
    fill(ctx, belly)
    for y in (176, 190, 204, 218):
        ctx.move_to(100, y)
        ctx.curve_to(116, y + 5, 144, y + 5, 160, y)
    stroke(ctx, rgba("#9ea6ea", 0.8), 2.4)
    # faint far stars in its skin
    for (x, y, r) in ((86, 114, 1.6), (176, 108, 1.4), (80, 160, 1.8), (182, 156, 1.5), (150, 84, 1.3),
                      (104, 90, 1.2), (172, 186, 1.4)):
        circle(ctx, x, y, r)
        fill(ctx, rgba(WHITE, 0.8))
    ellipse(ctx, 102, 96, 16, 8, -0.6)
    fill(ctx, rgba(WHITE, 0.35))
    ctx.restore()
    # its own constellation, joined by faint lines across the brow
    stars_at = ((90, 128), (106, 104), (134, 94), (160, 108), (176, 136))
    ctx.move_to(*stars_at[0])
    for p in stars_at[1:]:
        ctx.line_to(*p)
    stroke(ctx, rgba(MOON, 0.65), 1.8)
    for k, (x, y) in enumerate(stars_at):
        r = 6.5 if k in (1, 3) else 4.5
        star_path(ctx, x, y, r, r * 0.45, round_=0.5)
        fill(ctx, GOLD)
    m = face(ctx, 130, 148, 1.1, pose, gap=22, ring=rgba(WHITE, 0.95))
    mouth = ctx.user_to_device(*m)
    ctx.restore()
    return mouth


def _star_fin(ctx, x, y, side, raise_, col):
    """A broad whale's flipper, rounded at the tip and edged with pale light."""
    ctx.save()
    ctx.translate(x, y)
    ctx.scale(side, 1)
    ctx.rotate(0.4 - 1.1 * raise_)
    ctx.move_to(0, -14)
    ctx.curve_to(20, -22, 42, -14, 50, 2)
    ctx.curve_to(54, 12, 46, 18, 36, 12)
    ctx.curve_to(28, 12, 14, 14, 0, 14)
    ctx.close_path()
    fill_source(ctx, linear(0, -14, 0, 16, [(0, "#6c72e2"), (1, "#30348a")]), preserve=True)
    stroke(ctx, INK, OUT * 0.8)
    ctx.move_to(10, -8)
    ctx.curve_to(24, -14, 38, -10, 45, 0)
    stroke(ctx, rgba("#c9ccff", 0.7), 2.2)
    ctx.restore()


def draw_11(cv, pose: Pose):
    """しおさいりゅう: a young tide dragon holding the moon pearl."""
    ctx = cv.ctx
    ctx.save()
    _pose_transform(ctx, pose)
    base = "#3fc3b6"
    # tail
    ctx.move_to(160, 226)
    ctx.curve_to(214, 230, 236, 190, 222, 158)
    ctx.curve_to(214, 154, 206, 160, 210, 168)
    ctx.curve_to(216, 192, 200, 206, 166, 204)
    ctx.close_path()
    fill(ctx, base, preserve=True)
    stroke(ctx, INK, OUT)
    _wave_fin(ctx, 220, 150, 1, 0.8)
    # mane
    for side in (-1, 1):
        for k, (dx, dy) in enumerate(((50, -10), (56, 16), (46, 40))):
            ctx.save()
            ctx.translate(130 + side * dx, 104 + dy)
            ctx.scale(side, 1)
            _foam_curl(ctx, 0, 0, 15 - k * 2)
            ctx.restore()
    lift = _feet(ctx, pose, 104, 156, GROUND - 5, 16, 9, TEAL_D)

    def body(c):
        pts = [(130, 58), (168, 66), (184, 104), (168, 140), (182, 180), (170, 226), (130, 236),
               (90, 226), (78, 180), (92, 140), (76, 104), (92, 66)]
        smooth_closed(c, pts)

    shaded(ctx, body, base, (76, 58, 108, 178), width=OUT)
    ctx.save()
    body(ctx)
    ctx.clip()
    ellipse(ctx, 130, 200, 36, 40)
    fill(ctx, rgba(CREAM, 0.95))
    for y in (178, 196, 214):
        ctx.move_to(100, y)
        ctx.curve_to(115, y + 6, 145, y + 6, 160, y)
    stroke(ctx, rgba(SAND_D_LOCAL, 0.8), 2.5)
    ctx.restore()
    # horns
    for side in (-1, 1):
        ctx.move_to(130 + side * 20, 66)
        ctx.curve_to(130 + side * 24, 44, 130 + side * 34, 38, 130 + side * 40, 36)
        ctx.curve_to(130 + side * 36, 48, 130 + side * 34, 58, 130 + side * 32, 68)
        ctx.close_path()
        fill(ctx, GOLD, preserve=True)
        stroke(ctx, INK, OUT * 0.7)
    # pearl held in both arms
    px, py = 130, 184 - 20 * pose.arms
    glow(ctx, px, py, 40, MOON, 0.7)
    circle(ctx, px, py, 17)
    fill_source(ctx, radial(px - 5, py - 6, 20, [(0, WHITE), (0.7, "#ffe9f3"), (1, "#e9c9ff")]), preserve=True)
    stroke(ctx, INK, OUT * 0.7)
    for side in (-1, 1):
        ellipse(ctx, px + side * 20, py + 4, 12, 9, side * 0.4)
        fill(ctx, base, preserve=True)
        stroke(ctx, INK, OUT * 0.7)
    lift()
    m = face(ctx, 130, 104, 1.15, pose, gap=22)
    mouth = ctx.user_to_device(*m)
    ctx.restore()
    return mouth


SAND_D_LOCAL = "#e6c98f"


def _foam_curl(ctx, x, y, r):
    ctx.move_to(x, y + r)
    ctx.curve_to(x + r * 1.6, y + r, x + r * 1.4, y - r * 1.2, x + r * 0.2, y - r * 0.9)
    ctx.curve_to(x + r * 0.9, y - r * 0.3, x + r * 0.6, y + r * 0.4, x - r * 0.2, y + r * 0.2)
    ctx.close_path()
    fill(ctx, WHITE, preserve=True)
    stroke(ctx, INK, 3)


def _wave_fin(ctx, x, y, side, s):
    ctx.save()
    ctx.translate(x, y)
    ctx.scale(side * s, s)
    ctx.move_to(0, 8)
    ctx.curve_to(4, -16, 24, -26, 36, -16)
    ctx.curve_to(26, -16, 20, -8, 26, -2)
    ctx.curve_to(18, 4, 10, 10, 0, 8)
    ctx.close_path()
    fill(ctx, AQUA_L, preserve=True)
    stroke(ctx, INK, 3)
    ctx.restore()


def draw_12(cv, pose: Pose):
    """ルメタイド: the guardian of the moon tide, the last and grandest form: a crescent moon
    behind it, two pairs of tide wings, a foam mane, a crown of moonstones and a train of waves."""
    ctx = cv.ctx
    glow(ctx, 130, 120, 130, MOON, 0.6)
    glow(ctx, 130, 150, 110, AQUA, 0.35)
    ctx.save()
    _pose_transform(ctx, pose)
    base = "#eef7ff"
    # drawn a little smaller than the others, so its wings and crown stay on the canvas
    ctx.translate(130, GROUND)
    ctx.scale(0.88, 0.88)
    ctx.translate(-130, -GROUND)
    # the crescent moon behind the head
    _crescent(ctx, 130, 98, 84)
    # pearls orbiting the moon
    for k in range(9):
        a = math.pi * (0.95 + k * 1.1 / 8)
        x, y = 130 + math.cos(a) * 112, 112 + math.sin(a) * 92
        glow(ctx, x, y, 10, WHITE, 0.6)
        circle(ctx, x, y, 4.5 if k % 2 else 3.2)
        fill(ctx, WHITE, preserve=True)
        stroke(ctx, rgba(INK, 0.6), 1.5)
    # two pairs of tide wings: the great upper pair and a lower pair of lavender foam
    for side in (-1, 1):
        _tide_wing(ctx, 130 + side * 40, 150, side, 0.9, 0.1 - 0.55 * pose.arms,
                   (AQUA_L, TEAL), True)
        _tide_wing(ctx, 130 + side * 42, 186, side, 0.62, 0.65 - 0.4 * pose.arms,
                   ("#efe6ff", LAV), False)
    lift = _feet(ctx, pose, 102, 158, GROUND - 5, 17, 9, TEAL_D)
    # the foam mane
    for side in (-1, 1):
        for k, (dx, dy) in enumerate(((44, -26), (54, -2), (52, 24), (44, 46))):
            ctx.save()
            ctx.translate(130 + side * dx, 104 + dy)
            ctx.scale(side, 1)
            _foam_curl(ctx, 0, 0, 15 - k * 1.5)
            ctx.restore()

    def body(c):
        pts = [(130, 48), (170, 56), (188, 96), (172, 134), (190, 178), (176, 226), (130, 236),
               (84, 226), (70, 178), (88, 134), (72, 96), (90, 56)]
        smooth_closed(c, pts)

    body(ctx)
    fill_source(ctx, linear(0, 48, 0, 236, [(0, WHITE), (0.45, base), (0.8, "#bfeef0"),
                                           (1, "#c9b8f4")]), preserve=True)
    stroke(ctx, INK, OUT)
    ctx.save()
    body(ctx)
    ctx.clip()
    ellipse(ctx, 130, 204, 40, 40)
    fill(ctx, rgba(MOON, 0.9))
    for y in (184, 202, 220):
        ctx.move_to(98, y)
        ctx.curve_to(114, y + 6, 146, y + 6, 162, y)
    stroke(ctx, rgba(GOLD_D, 0.45), 2.2)
    ellipse(ctx, 104, 80, 16, 9, -0.5)
    fill(ctx, rgba(WHITE, 0.8))
    ctx.restore()
    # a collar of gold with the moon pearl at the chest
    ctx.new_path()
    ctx.move_to(92, 142)
    ctx.curve_to(108, 162, 152, 162, 168, 142)
    stroke(ctx, INK, 9)
    ctx.move_to(92, 142)
    ctx.curve_to(108, 162, 152, 162, 168, 142)
    stroke(ctx, GOLD, 5)
    for dx in (-26, -13, 13, 26):
        circle(ctx, 130 + dx, 152 + (3 if abs(dx) < 20 else -1), 3.6)
        fill(ctx, WHITE, preserve=True)
        stroke(ctx, INK, 1.6)
    glow(ctx, 130, 160, 26, MOON, 0.9)
    circle(ctx, 130, 160, 10)
    fill_source(ctx, radial(126, 156, 12, [(0, WHITE), (0.7, "#ffe9f3"), (1, "#d8c4ff")]),
                preserve=True)
    stroke(ctx, INK, 2.8)
    # the train of waves sweeping round in front
    ctx.move_to(176, 220)
    ctx.curve_to(226, 214, 236, 248, 184, 250)
    ctx.curve_to(150, 252, 112, 250, 84, 244)
    ctx.curve_to(60, 240, 44, 232, 40, 222)
    ctx.curve_to(56, 230, 70, 232, 90, 234)
    ctx.curve_to(124, 238, 156, 234, 176, 220)
    ctx.close_path()
    fill_source(ctx, linear(40, 0, 236, 0, [(0, AQUA_L), (0.5, TEAL), (1, TEAL_D)]), preserve=True)
    stroke(ctx, INK, OUT * 0.8)
    for x in (76, 112, 148, 184):
        ctx.new_path()
        ctx.arc(x, 246, 9, math.pi * 1.15, math.pi * 1.85)
        stroke(ctx, rgba(WHITE, 0.95), 3)
    ctx.move_to(180, 226)
    ctx.curve_to(214, 224, 222, 242, 190, 245)
    stroke(ctx, rgba(GOLD, 0.95), 2.5)
    lift()
    # crown of moonstones
    _crown(ctx, 130, 50)
    # forehead pearl
    glow(ctx, 130, 76, 16, MOON, 0.8)
    circle(ctx, 130, 76, 6)
    fill(ctx, WHITE, preserve=True)
    stroke(ctx, INK, 2.5)
    m = face(ctx, 130, 106, 1.2, pose, gap=22, ring=rgba(WHITE, 0.95))
    mouth = ctx.user_to_device(*m)
    ctx.restore()
    # starlight that always hangs about it
    for (x, y, r) in ((30, 150, 7), (232, 146, 8), (44, 206, 5), (220, 200, 6)):
        sparkle(ctx, x, y, r, MOON)
    return mouth


def _crescent(ctx, cx, cy, r):
    """A crescent moon opening to the upper right, behind a form's head."""
    ctx.save()
    ctx.new_path()
    ctx.arc(cx, cy, r, 0, 2 * math.pi)
    ctx.new_sub_path()
    ctx.arc_negative(cx + r * 0.36, cy - r * 0.3, r * 0.86, 2 * math.pi, 0)
    ctx.set_fill_rule(cairo.FILL_RULE_EVEN_ODD)
    fill_source(ctx, radial(cx - r * 0.4, cy + r * 0.3, r * 1.2, [(0, "#fffbe6"), (0.7, MOON), (1, GOLD)]),
                preserve=True)
    stroke(ctx, rgba(GOLD_D, 0.8), 3)
    ctx.restore()


def _tide_wing(ctx, x, y, side, s, angle, cols, trim):
    ctx.save()
    ctx.translate(x, y)
    ctx.scale(side * s, s)
    ctx.rotate(angle)
    ctx.move_to(0, 20)
    ctx.curve_to(20, -34, 76, -70, 104, -46)
    ctx.curve_to(86, -42, 80, -32, 92, -22)
    ctx.curve_to(80, -16, 74, -6, 84, 4)
    ctx.curve_to(70, 6, 64, 16, 70, 26)
    ctx.curve_to(48, 26, 30, 34, 0, 32)
    ctx.close_path()
    fill_source(ctx, linear(0, -60, 90, 24, [(0, cols[0]), (1, cols[1])]), preserve=True)
    stroke(ctx, INK, OUT * 0.9)
    ctx.move_to(14, 12)
    ctx.curve_to(30, -16, 56, -36, 84, -42)
    stroke(ctx, rgba(GOLD if trim else WHITE, 0.95), 3)
    ctx.move_to(20, 24)
    ctx.curve_to(40, 4, 60, -8, 78, -12)
    stroke(ctx, rgba(WHITE, 0.8), 2.5)
    ctx.restore()


def _crown(ctx, cx, base_y):
    """A five-pointed gold crown set with moonstones, its band on base_y."""
    pts = [(-34, 0), (-36, -16), (-22, -8), (-16, -28), (-6, -12), (0, -36), (6, -12), (16, -28),
           (22, -8), (36, -16), (34, 0)]
    ctx.new_path()
    ctx.move_to(cx + pts[0][0], base_y + pts[0][1])
    for (dx, dy) in pts[1:]:
        ctx.line_to(cx + dx, base_y + dy)
    ctx.close_path()
    fill_source(ctx, linear(0, base_y - 36, 0, base_y, [(0, "#fff3b0"), (0.6, GOLD), (1, GOLD_D)]),
                preserve=True)
    ctx.set_line_join(cairo.LINE_JOIN_ROUND)
    stroke(ctx, INK, 3.2)
    for (dx, dy) in ((-36, -16), (-16, -28), (16, -28), (36, -16)):
        circle(ctx, cx + dx, base_y + dy, 3.4)
        fill(ctx, MOON, preserve=True)
        stroke(ctx, INK, 1.8)
    ctx.move_to(cx, base_y - 30)
    ctx.line_to(cx + 6, base_y - 20)
    ctx.line_to(cx, base_y - 10)
    ctx.line_to(cx - 6, base_y - 20)
    ctx.close_path()
    fill(ctx, AQUA, preserve=True)
    stroke(ctx, INK, 2.2)
    glow(ctx, cx, base_y - 20, 12, AQUA_L, 0.6)


DRAWERS = {1: draw_1, 2: draw_2, 3: draw_3, 4: draw_4, 5: draw_5, 6: draw_6, 7: draw_7,
           8: draw_8, 9: draw_9, 10: draw_10, 11: draw_11, 12: draw_12}

# Tall forms hop less in the walk and the EXP-up jump, so their tops stay on the canvas.
TALL_HOP = {9: dict(dy=-9, sx=0.97, sy=1.03), 12: dict(dy=-10, sx=0.97, sy=1.03)}

# How far above the ground a form floats (its shadow is smaller and lighter).
FLOATING = {3: True, 8: True, 10: True}


def render(char, frame_pose: str, extra=None) -> tuple[Canvas, tuple]:
    """Draws one picture of a character; returns the canvas and the mouth position."""
    pose = POSES[frame_pose]
    if frame_pose in ("walk", "exp1") and char in TALL_HOP:
        pose = replace(pose, **TALL_HOP[char])
    cv = Canvas(SIZE, SIZE)
    ctx = cv.ctx
    if FLOATING.get(char):
        soft_shadow(ctx, 130, GROUND + 4, 50 + 1.2 * min(0, pose.dy), 9, 0.16)
    else:
        # the shadow shrinks as the body leaves the ground
        lift = min(0, pose.dy)
        soft_shadow(ctx, 130, GROUND + 2, 66 + 1.3 * lift, 11 + 0.2 * lift, 0.26 + 0.005 * lift)
    if pose.aura:
        _aura(ctx, 130, 150, 125)
    mouth = DRAWERS[char](cv, pose)
    if frame_pose == "exp1":
        _sparkles_around(ctx, 130, 140, 110, n=6, size=11, col=GOLD, phase=0.3)
    elif frame_pose == "exp2":
        _sparkles_around(ctx, 130, 140, 116, n=8, size=9, col=WHITE, phase=0.0)
        for (x, y) in ((40, 60), (222, 52)):
            star_path(ctx, x, y, 12, 5.5, round_=0.4)
            fill(ctx, GOLD, preserve=True)
            stroke(ctx, INK, 2.5)
    return cv, mouth


FRAMES = ("stand", "walk", "exp1", "exp2")

# The game stands a form's picture with its centre at least 350 points up the screen, and the
# button row's tops are at 266: everything drawn must stay in the picture's top 212 rows. The
# drawings are made on the full canvas and shrunk into that room about its top middle.
FIT = 0.85


def _fitted(cv: Canvas) -> Canvas:
    out = Canvas(SIZE, SIZE)
    out.draw_canvas(cv, SIZE / 2 * (1 - FIT), 0, FIT)
    return out


def character_frames(char):
    """The four pictures of a character: standing, walking, EXP-up 1 and 2."""
    return [_fitted(render(char, f)[0]) for f in FRAMES]


def eating_picture(char, food_canvas: Canvas, variant: int) -> Canvas:
    """The character eating one food. Variant 1 bites, 2 chews, 3 savours."""
    pose_name = {1: "eat1", 2: "eat2", 3: "eat3"}[(variant - 1) % 3 + 1]
    cv, (mx, my) = render(char, pose_name)
    ctx = cv.ctx
    fw = food_canvas.w
    if pose_name == "eat1":
        scale = 0.74
        size = fw * scale
        cv.draw_canvas(food_canvas, mx - size * 0.5 - 6, my - size * 0.45, scale)
        for k in range(3):
            ctx.move_to(mx - size * 0.55 - 8 - k * 2, my - 18 + k * 16)
            ctx.line_to(mx - size * 0.55 - 24 - k * 2, my - 20 + k * 16)
        stroke(ctx, rgba(WHITE, 0.9), 4)
        _caption(cv, "パクッ！", 58, 38, -8)
    elif pose_name == "eat2":
        scale = 0.6
        size = fw * scale
        bitten = _bitten(food_canvas)
        cv.draw_canvas(bitten, mx + 26, my - size * 0.2, scale)
        for (dx, dy, r) in ((-30, 10, 3), (-22, 22, 2.5), (30, 24, 2.2), (-36, -2, 2)):
            circle(ctx, mx + dx, my + dy, r)
            fill(ctx, SAND_D_LOCAL, preserve=True)
            stroke(ctx, INK, 1.2)
        _caption(cv, "もぐもぐ", 62, 36, 6)
    else:
        scale = 0.62
        size = fw * scale
        glow(ctx, 202, 46, 40, WHITE, 0.6)
        cv.draw_canvas(food_canvas, 202 - size / 2, 46 - size / 2, scale)
        for (x, y, s) in ((40, 92, 11), (60, 62, 8), (218, 112, 9)):
            heart_path(ctx, x, y, s)
            fill(ctx, CORAL, preserve=True)
            stroke(ctx, INK, 2.2)
        _caption(cv, "おいしい♪", 70, 222, 0)
    return _fitted(cv)


def _bitten(food: Canvas) -> Canvas:
    out = Canvas(food.w, food.h)
    out.draw_canvas(food)
    ctx = out.ctx
    ctx.save()
    ctx.set_operator(cairo.OPERATOR_CLEAR)
    for (x, y, r) in ((food.w * 0.82, food.h * 0.22, food.w * 0.16), (food.w * 0.9, food.h * 0.42, food.w * 0.13)):
        circle(ctx, x, y, r)
        ctx.fill()
    ctx.restore()
    return out


def _caption(cv, text, x, y, rot):
    draw_text(cv, text, x, y, 26, color=CORAL_D, stroke_width=4, stroke_color=WHITE, bold=1, rotate=rot)


def bonus_eating_picture() -> Canvas:
    """character_bonus.png: the burst shown while any form gulps a bonus treat."""
    cv = Canvas(SIZE, SIZE)
    ctx = cv.ctx
    glow(ctx, 130, 140, 128, GOLD, 0.7)
    star_path(ctx, 130, 140, 108, 62, points=12, round_=0.25)
    fill_source(ctx, radial(130, 140, 108, [(0, "#fffbe6"), (0.6, GOLD), (1, SUN)]), preserve=True)
    stroke(ctx, INK, OUT)
    for k in range(10):
        a = k * 2 * math.pi / 10 + 0.2
        r = 118 if k % 2 else 100
        sparkle(ctx, 130 + math.cos(a) * r, 140 + math.sin(a) * r, 10 if k % 2 else 7, WHITE)
    for (x, y, r) in ((88, 196, 9), (176, 190, 7), (70, 96, 6), (196, 84, 8)):
        star_path(ctx, x, y, r, r * 0.45, round_=0.4)
        fill(ctx, "#fff4a8", preserve=True)
        stroke(ctx, INK, 2.2)
    draw_text(cv, "パクッ！", 130, 134, 52, color=CORAL_D, stroke_width=6, stroke_color=WHITE, bold=2, rotate=6)
    draw_text(cv, "ボーナス！", 130, 196, 26, color=WHITE, stroke_width=5, stroke_color=GOLD_D, bold=1)
    return _fitted(cv)


def portrait(char, scale=1.0) -> Canvas:
    return render(char, "stand")[0]
