"""The user-interface pictures: every frame of the sprite sheet, the help pages, the share
buttons, the limited-shop pictures and the speakers' icons.

Sizes come from the layouts that place things on them. The popup frames are the clearest case:
every close button sits 30 points in from a frame's top-right corner, so popup_s is 580 x 300
(close at +260, +120), popup_m 600 x 670 (close at +270, +305) and popup_l 600 x 930 (close at
+270, +435). Body text in popups is white, so the frames and buttons are dark or saturated.
"""

import math

from . import creatures, foods
from .art import (AQUA, AQUA_L, BROWN, CORAL, CORAL_D, CREAM, GOLD, GOLD_D, INDIGO, INK, LAV_D,
                  MOON, NAVY, NAVY2, PINK, RED, SUN, SUN_D, TEAL, TEAL_D, WHITE, Canvas,
                  circle, darker, draw_text, ellipse, fill, fill_source, glow, linear, radial,
                  rgba, rounded_rect, sparkle, star_path, stroke)

PANEL_TOP = "#33407f"
PANEL_BOTTOM = "#232c62"


# ---------------------------------------------------------------- popup frames


def popup(w, h) -> Canvas:
    cv = Canvas(w, h)
    ctx = cv.ctx
    m = 6
    rounded_rect(ctx, m + 2, m + 6, w - 2 * m, h - 2 * m, 34)
    fill(ctx, rgba("#0b0f2a", 0.45))
    rounded_rect(ctx, m, m, w - 2 * m, h - 2 * m, 34)
    fill_source(ctx, linear(0, 0, 0, h, [(0, PANEL_TOP), (1, PANEL_BOTTOM)]), preserve=True)
    stroke(ctx, MOON, 6)
    rounded_rect(ctx, m + 12, m + 12, w - 2 * m - 24, h - 2 * m - 24, 24)
    stroke(ctx, rgba(MOON, 0.45), 2)
    # a soft moonlit sheen at the top
    ctx.save()
    rounded_rect(ctx, m, m, w - 2 * m, h - 2 * m, 34)
    ctx.clip()
    ellipse(ctx, w * 0.5, -h * 0.1, w * 0.7, h * 0.22 if h < 400 else 120)
    fill(ctx, rgba(WHITE, 0.06))
    ctx.restore()
    # little stars in the corners
    for (x, y) in ((m + 26, m + 26), (w - m - 26, h - m - 26), (m + 26, h - m - 26)):
        star_path(ctx, x, y, 9, 4, round_=0.4)
        fill(ctx, MOON)
    # waves along the bottom edge
    ctx.save()
    rounded_rect(ctx, m + 12, m + 12, w - 2 * m - 24, h - 2 * m - 24, 24)
    ctx.clip()
    for k, a in ((0, 0.10), (1, 0.07)):
        y = h - m - 30 - k * 16
        ctx.move_to(0, h)
        ctx.line_to(0, y)
        x = 0
        while x < w:
            ctx.curve_to(x + 20, y - 10, x + 40, y - 10, x + 60, y)
            ctx.curve_to(x + 80, y + 10, x + 100, y + 10, x + 120, y)
            x += 120
        ctx.line_to(w, h)
        ctx.close_path()
        fill(ctx, rgba(AQUA, a))
    ctx.restore()
    return cv


# ---------------------------------------------------------------- buttons


def pill(w, h, top, bottom, border=INK, text=None, size=None, pressed=False, icon=None):
    cv = Canvas(w, h)
    ctx = cv.ctx
    r = h / 2
    off = 3 if pressed else 0
    if not pressed:
        rounded_rect(ctx, 3, 7, w - 6, h - 9, r - 2)
        fill(ctx, darker(bottom, 0.35))
    rounded_rect(ctx, 3, 3 + off, w - 6, h - 10, r - 3)
    if pressed:
        top, bottom = darker(top, 0.12), darker(bottom, 0.12)
    fill_source(ctx, linear(0, 0, 0, h, [(0, top), (1, bottom)]), preserve=True)
    stroke(ctx, border, 3.5)
    ctx.save()
    rounded_rect(ctx, 3, 3 + off, w - 6, h - 10, r - 3)
    ctx.clip()
    rounded_rect(ctx, 12, 7 + off, w - 24, (h - 10) * 0.38, (h - 10) * 0.19)
    fill(ctx, rgba(WHITE, 0.28 if not pressed else 0.15))
    ctx.restore()
    if text:
        draw_text(cv, text, w / 2, h / 2 - 2 + off, size or int(h * 0.42), color=WHITE, stroke_width=3,
                  stroke_color=darker(bottom, 0.35), bold=1)
    return cv


def btn_s(pressed):
    return pill(170, 62, "#ff9a8a", CORAL_D, pressed=pressed)


def btn_l(pressed):
    return pill(400, 92, "#5fd8cc", TEAL_D, pressed=pressed)


def btn_end():
    cv = pill(400, 72, "#7f92f0", INDIGO)
    ctx = cv.ctx
    for x in (30, 370):
        star_path(ctx, x, 32, 9, 4, round_=0.4)
        fill(ctx, MOON)
    return cv


def menu_btn(label=None):
    cv = pill(500, 88, "#6d82e6", "#3b4aa8")
    ctx = cv.ctx
    for x in (34, 466):
        star_path(ctx, x, 38, 11, 5, round_=0.4)
        fill(ctx, MOON)
    if label:
        # The face, size and outline of the other entries' captions (drawn by the game at 37
        # points over a button shown at 0.92), so the menu reads as one list; the text sits a
        # little left so the badge fits between it and the right-hand star.
        draw_text(cv, label, 226, 42, 40, color=WHITE, stroke_width=2, stroke_color="#221c3a")
        rounded_rect(ctx, 384, 22, 58, 32, 16)
        fill(ctx, CORAL_D, preserve=True)
        stroke(ctx, INK, 2.5)
        draw_text(cv, "NEW", 413, 38, 18, color=WHITE, stroke_width=2, stroke_color=INK)
    return cv


def close_button(size=60):
    cv = Canvas(size, size)
    ctx = cv.ctx
    c = size / 2
    circle(ctx, c, c + 2, c - 3)
    fill(ctx, darker(CORAL_D, 0.3))
    circle(ctx, c, c, c - 4)
    fill_source(ctx, linear(0, 0, 0, size, [(0, "#ff9a8a"), (1, CORAL_D)]), preserve=True)
    stroke(ctx, MOON, 3.5)
    d = size * 0.18
    ctx.move_to(c - d, c - d)
    ctx.line_to(c + d, c + d)
    ctx.move_to(c + d, c - d)
    ctx.line_to(c - d, c + d)
    stroke(ctx, WHITE, size * 0.11)
    return cv


def arrow(direction):
    cv = Canvas(80, 80)
    ctx = cv.ctx
    circle(ctx, 40, 42, 34)
    fill(ctx, darker(TEAL_D, 0.3))
    circle(ctx, 40, 40, 34)
    fill_source(ctx, linear(0, 0, 0, 80, [(0, "#6fe0d4"), (1, TEAL_D)]), preserve=True)
    stroke(ctx, MOON, 3.5)
    s = -1 if direction == "left" else 1
    ctx.move_to(40 - 9 * s, 24)
    ctx.line_to(40 + 13 * s, 40)
    ctx.line_to(40 - 9 * s, 56)
    ctx.close_path()
    fill(ctx, WHITE)
    return cv


def title_plate():
    cv = Canvas(560, 72)
    ctx = cv.ctx
    ctx.move_to(20, 8)
    ctx.line_to(540, 8)
    ctx.line_to(524, 36)
    ctx.line_to(540, 64)
    ctx.line_to(20, 64)
    ctx.line_to(36, 36)
    ctx.close_path()
    fill_source(ctx, linear(0, 8, 0, 64, [(0, "#ff9a8a"), (1, CORAL_D)]), preserve=True)
    stroke(ctx, MOON, 3.5)
    ctx.move_to(44, 14)
    ctx.line_to(516, 14)
    stroke(ctx, rgba(WHITE, 0.35), 3)
    return cv


def stamp():
    cv = Canvas(76, 76)
    ctx = cv.ctx
    ctx.save()
    ctx.translate(38, 38)
    ctx.rotate(-0.25)
    circle(ctx, 0, 0, 32)
    fill(ctx, rgba(WHITE, 0.85), preserve=True)
    stroke(ctx, RED, 4)
    circle(ctx, 0, 0, 26)
    stroke(ctx, RED, 1.6)
    ctx.restore()
    draw_text(cv, "済", 38, 36, 34, color=RED, bold=1, rotate=14)
    return cv


def speech_bubble():
    cv = Canvas(380, 260)
    ctx = cv.ctx

    def shape(c, dx=0, dy=0):
        c.move_to(60 + dx, 14 + dy)
        c.line_to(346 + dx, 14 + dy)
        c.curve_to(364 + dx, 14 + dy, 372 + dx, 24 + dy, 372 + dx, 40 + dy)
        c.line_to(372 + dx, 218 + dy)
        c.curve_to(372 + dx, 234 + dy, 364 + dx, 244 + dy, 346 + dx, 244 + dy)
        c.line_to(60 + dx, 244 + dy)
        c.curve_to(44 + dx, 244 + dy, 34 + dx, 234 + dy, 34 + dx, 218 + dy)
        c.line_to(34 + dx, 150 + dy)
        c.line_to(4 + dx, 120 + dy)
        c.line_to(34 + dx, 110 + dy)
        c.line_to(34 + dx, 40 + dy)
        c.curve_to(34 + dx, 24 + dy, 44 + dx, 14 + dy, 60 + dx, 14 + dy)
        c.close_path()

    shape(ctx, 2, 5)
    fill(ctx, rgba("#0b0f2a", 0.4))
    shape(ctx)
    fill_source(ctx, linear(0, 14, 0, 244, [(0, "#2f8f9a"), (1, "#1e5f7a")]), preserve=True)
    stroke(ctx, MOON, 4)
    for (x, y) in ((352, 30), (352, 228)):
        star_path(ctx, x, y, 7, 3, round_=0.4)
        fill(ctx, MOON)
    return cv


def shop_row_picture():
    """item.png: the picture at the start of every shop row, a bag of coins."""
    cv = Canvas(100, 100)
    ctx = cv.ctx
    ctx.move_to(30, 36)
    ctx.curve_to(6, 60, 14, 92, 50, 92)
    ctx.curve_to(86, 92, 94, 60, 70, 36)
    ctx.close_path()
    fill_source(ctx, linear(0, 30, 0, 92, [(0, "#f2c27a"), (1, "#c98a3e")]), preserve=True)
    stroke(ctx, INK, 3.5)
    ctx.move_to(34, 36)
    ctx.curve_to(30, 20, 40, 14, 50, 22)
    ctx.curve_to(60, 14, 70, 20, 66, 36)
    ctx.close_path()
    fill(ctx, "#e0a85e", preserve=True)
    stroke(ctx, INK, 3)
    ctx.move_to(32, 38)
    ctx.line_to(68, 38)
    stroke(ctx, CORAL_D, 5)
    for (x, y) in ((28, 80), (72, 82), (50, 86)):
        circle(ctx, x, y, 12)
        fill_source(ctx, radial(x - 3, y - 3, 13, [(0, "#fff6b0"), (1, GOLD_D)]), preserve=True)
        stroke(ctx, INK, 2.5)
        draw_text(cv, "C", x, y, 14, color=INK, bold=1)
    draw_text(cv, "coin", 50, 62, 18, color=INK, stroke_width=2, stroke_color="#fff3d6", bold=1)
    return cv


# ---------------------------------------------------------------- main screen


def _round_button(label, icon_fn, top, bottom, size=132):
    cv = Canvas(size, size)
    ctx = cv.ctx
    c = size / 2
    rounded_rect(ctx, 6, 10, size - 12, size - 12, 30)
    fill(ctx, darker(bottom, 0.4))
    rounded_rect(ctx, 6, 6, size - 12, size - 14, 30)
    fill_source(ctx, linear(0, 0, 0, size, [(0, top), (1, bottom)]), preserve=True)
    stroke(ctx, MOON, 4)
    ctx.save()
    rounded_rect(ctx, 6, 6, size - 12, size - 14, 30)
    ctx.clip()
    ellipse(ctx, c, 14, size * 0.45, 22)
    fill(ctx, rgba(WHITE, 0.2))
    ctx.restore()
    icon_fn(cv, c, c - 12)
    draw_text(cv, label, c, size - 30, 21, color=WHITE, stroke_width=3, stroke_color=darker(bottom, 0.4), bold=1)
    return cv


def _icon_exp(cv, x, y):
    ctx = cv.ctx
    glow(ctx, x, y, 40, GOLD, 0.6)
    star_path(ctx, x, y, 30, 14, round_=0.4)
    fill_source(ctx, radial(x - 6, y - 6, 30, [(0, "#fffbd0"), (1, GOLD)]), preserve=True)
    stroke(ctx, INK, 3)
    # an up arrow: EXP goes up
    ctx.move_to(x, y - 11)
    ctx.line_to(x + 9, y)
    ctx.line_to(x + 4, y)
    ctx.line_to(x + 4, y + 10)
    ctx.line_to(x - 4, y + 10)
    ctx.line_to(x - 4, y)
    ctx.line_to(x - 9, y)
    ctx.close_path()
    fill(ctx, CORAL_D, preserve=True)
    stroke(ctx, INK, 1.5)


def _icon_menu(cv, x, y):
    ctx = cv.ctx
    rounded_rect(ctx, x - 26, y - 28, 52, 56, 8)
    fill(ctx, CREAM, preserve=True)
    stroke(ctx, INK, 3)
    for k in range(3):
        ctx.move_to(x - 16, y - 14 + k * 14)
        ctx.line_to(x + 16, y - 14 + k * 14)
    stroke(ctx, LAV_D, 4)


def _icon_shop(cv, x, y):
    ctx = cv.ctx
    ctx.move_to(x - 30, y - 6)
    ctx.line_to(x + 30, y - 6)
    ctx.line_to(x + 22, y + 26)
    ctx.line_to(x - 22, y + 26)
    ctx.close_path()
    fill(ctx, CREAM, preserve=True)
    stroke(ctx, INK, 3)
    ctx.new_path()
    ctx.arc(x, y - 6, 14, math.pi, 2 * math.pi)
    stroke(ctx, INK, 4)
    circle(ctx, x, y + 10, 9)
    fill(ctx, GOLD, preserve=True)
    stroke(ctx, INK, 2.5)


def exp_up_button():
    return _round_button("EXPアップ", _icon_exp, "#ffbf5a", SUN_D)


def menu_button():
    return _round_button("メニュー", _icon_menu, "#9c86ee", LAV_D)


def shop_button():
    return _round_button("ショップ", _icon_shop, "#5fd8cc", TEAL_D)


def charge_marks(k):
    """main_ui_EXP_up_k.png: laid over the EXP-up button, k of three pips lit."""
    cv = Canvas(132, 132)
    ctx = cv.ctx
    rounded_rect(ctx, 30, 118, 72, 16, 8)
    ctx.new_path()
    for i in range(3):
        x = 44 + i * 22
        circle(ctx, x, 10, 9)
        if i < k:
            fill(ctx, GOLD, preserve=True)
        else:
            fill(ctx, rgba(NAVY, 0.7), preserve=True)
        stroke(ctx, INK, 2.5)
        if i < k:
            sparkle(ctx, x - 2, 8, 4, WHITE)
    return cv


def movie_button():
    """movie_trigger.png: the rewarded-video button; its caption is drawn on the cream plate at
    the top (42 points above the centre)."""
    cv = Canvas(132, 152)
    ctx = cv.ctx
    rounded_rect(ctx, 6, 10, 120, 140, 28)
    fill(ctx, darker(CORAL_D, 0.4))
    rounded_rect(ctx, 6, 6, 120, 138, 28)
    fill_source(ctx, linear(0, 0, 0, 152, [(0, "#ff9a8a"), (1, CORAL_D)]), preserve=True)
    stroke(ctx, MOON, 4)
    rounded_rect(ctx, 10, 8, 112, 56, 20)
    fill(ctx, CREAM, preserve=True)
    stroke(ctx, INK, 2)
    # a little screen with a play mark
    rounded_rect(ctx, 34, 74, 64, 46, 8)
    fill(ctx, NAVY2, preserve=True)
    stroke(ctx, INK, 3)
    ctx.move_to(58, 86)
    ctx.line_to(76, 97)
    ctx.line_to(58, 108)
    ctx.close_path()
    fill(ctx, WHITE)
    draw_text(cv, "動画", 66, 132, 18, color=WHITE, stroke_width=3, stroke_color=darker(CORAL_D, 0.4), bold=1)
    return cv


def offer_wall_button():
    cv = Canvas(120, 120)
    ctx = cv.ctx
    star_path(ctx, 60, 62, 56, 44, points=14, round_=0.3)
    fill(ctx, darker(SUN_D, 0.3))
    star_path(ctx, 60, 58, 56, 44, points=14, round_=0.3)
    fill_source(ctx, radial(50, 44, 60, [(0, "#fff1a8"), (1, SUN)]), preserve=True)
    stroke(ctx, INK, 3.5)
    draw_text(cv, "NEWS", 60, 50, 26, color=CORAL_D, stroke_width=3, stroke_color=WHITE, bold=1)
    draw_text(cv, "おトク!", 60, 78, 20, color=WHITE, stroke_width=3, stroke_color=CORAL_D, bold=1)
    return cv


def exp_frame(awake=False):
    """main_ui_EXP.png (and _3 while awake): a glass tank laid over the fill; the fill shows
    through its clear middle as it rises from the bottom."""
    w, h = 150, 62
    cv = Canvas(w, h)
    ctx = cv.ctx
    rim = GOLD if awake else MOON
    if awake:
        glow(ctx, w / 2, h / 2, 80, GOLD, 0.5)
    rounded_rect(ctx, 4, 4, w - 8, h - 8, 22)
    fill(ctx, rgba(WHITE, 0.14), preserve=True)
    stroke(ctx, INK, 7)
    rounded_rect(ctx, 4, 4, w - 8, h - 8, 22)
    stroke(ctx, rim, 3.5)
    rounded_rect(ctx, 16, 9, w - 40, 8, 4)
    fill(ctx, rgba(WHITE, 0.55))
    for k in range(1, 4):
        x = 4 + (w - 8) * k / 4
        ctx.move_to(x, h - 6)
        ctx.line_to(x, h - 14)
    stroke(ctx, rgba(INK, 0.6), 2)
    if awake:
        for (x, y, r) in ((10, 8, 9), (140, 12, 8), (132, 54, 7)):
            sparkle(ctx, x, y, r, WHITE)
        # a dark pill under the word: the tank's glass and the gold glow behind it are light
        rounded_rect(ctx, 2, 33, 54, 26, 12)
        fill(ctx, INK, preserve=True)
        stroke(ctx, GOLD, 2)
        draw_text(cv, "覚醒!", 29, 46, 18, color=WHITE, stroke_width=2, stroke_color=INK, bold=1)
    return cv


def exp_fill():
    """main_ui_EXP_2.png: the glowing liquid inside the tank."""
    w, h = 150, 62
    cv = Canvas(w, h)
    ctx = cv.ctx
    rounded_rect(ctx, 7, 7, w - 14, h - 14, 19)
    fill_source(ctx, linear(0, 7, 0, h - 7, [(0, "#a8fff4"), (0.5, TEAL), (1, TEAL_D)]))
    for (x, y, r) in ((30, 38, 4), (60, 30, 3), (96, 42, 5), (120, 28, 3)):
        circle(ctx, x, y, r)
        stroke(ctx, rgba(WHITE, 0.7), 1.6)
    return cv


def share_button():
    """main_ui_share.png: the countdown digits sit on the clock face on the left
    (tens 70 and units 25 points left of the centre, 20 above it)."""
    w, h = 300, 110
    cv = Canvas(w, h)
    ctx = cv.ctx
    rounded_rect(ctx, 4, 10, w - 8, h - 14, 40)
    fill(ctx, darker(CORAL_D, 0.4))
    rounded_rect(ctx, 4, 4, w - 8, h - 14, 40)
    fill_source(ctx, linear(0, 0, 0, h, [(0, "#ffb0a0"), (1, CORAL_D)]), preserve=True)
    stroke(ctx, MOON, 4)
    # the clock face under the digits: centre at (w/2 - 47, h/2 - 20)
    cx, cy = w / 2 - 47, h / 2 - 20 + 8
    ellipse(ctx, cx, cy, 62, 36)
    fill(ctx, CREAM, preserve=True)
    stroke(ctx, INK, 3)
    draw_text(cv, "びょう", cx, h - 16, 18, color=WHITE, stroke_width=3, stroke_color=darker(CORAL_D, 0.4), bold=1)
    draw_text(cv, "シェアで", 222, 36, 28, color=WHITE, stroke_width=3, stroke_color=darker(CORAL_D, 0.4), bold=1)
    draw_text(cv, "ボーナス!", 222, 70, 28, color=GOLD, stroke_width=4, stroke_color=darker(CORAL_D, 0.5), bold=1)
    return cv


def digit(d):
    cv = Canvas(34, 48)
    draw_text(cv, str(d), 17, 24, 44, color=NAVY2, stroke_width=4, stroke_color=WHITE, bold=2)
    return cv


def count_frame():
    """bonus_count_frame.png: a stopwatch; the two digits sit 15 points either side of its
    centre."""
    cv = Canvas(112, 84)
    ctx = cv.ctx
    rounded_rect(ctx, 48, 0, 16, 10, 4)
    fill(ctx, GOLD_D, preserve=True)
    stroke(ctx, INK, 2.5)
    ellipse(ctx, 56, 46, 52, 34)
    fill_source(ctx, linear(0, 10, 0, 84, [(0, "#ffe38a"), (1, GOLD_D)]), preserve=True)
    stroke(ctx, INK, 3.5)
    rounded_rect(ctx, 22, 20, 68, 50, 14)
    fill(ctx, CREAM, preserve=True)
    stroke(ctx, INK, 2.5)
    return cv


def banner(text, sub, top, bottom):
    cv = Canvas(600, 210)
    ctx = cv.ctx
    glow(ctx, 300, 105, 300, GOLD, 0.35)
    ctx.move_to(40, 40)
    ctx.line_to(560, 40)
    ctx.line_to(590, 105)
    ctx.line_to(560, 170)
    ctx.line_to(40, 170)
    ctx.line_to(10, 105)
    ctx.close_path()
    fill_source(ctx, linear(0, 40, 0, 170, [(0, top), (1, bottom)]), preserve=True)
    stroke(ctx, MOON, 6)
    for (x, y, r) in ((60, 40, 16), (540, 170, 14), (560, 46, 10)):
        sparkle(ctx, x, y, r, WHITE)
    draw_text(cv, text, 300, 96, 62, color=WHITE, stroke_width=6, stroke_color=darker(bottom, 0.4), bold=2)
    draw_text(cv, sub, 300, 150, 26, color=GOLD, stroke_width=4, stroke_color=darker(bottom, 0.45), bold=1)
    return cv


def touch_prompt():
    cv = Canvas(520, 90)
    ctx = cv.ctx
    rounded_rect(ctx, 10, 12, 500, 66, 33)
    fill(ctx, rgba(NAVY, 0.6), preserve=True)
    stroke(ctx, MOON, 3)
    draw_text(cv, "タップしてスタート", 260, 44, 40, color=WHITE, stroke_width=3, stroke_color=NAVY, bold=1)
    for x in (40, 480):
        sparkle(ctx, x, 45, 12, MOON)
    return cv


def skip_button():
    cv = pill(128, 58, "#7f92f0", INDIGO)
    draw_text(cv, "スキップ▶", 64, 24, 20, color=WHITE, stroke_width=3, stroke_color=darker(INDIGO, 0.35), bold=1)
    return cv


def fade_sprite():
    return Canvas(128, 128, background=WHITE)


def sheet_frames() -> dict:
    """Every fixed frame of image.plist, by name."""
    frames = {
        "popup_s.png": popup(580, 300),
        "popup_m.png": popup(600, 670),
        "popup_l.png": popup(600, 930),
        "pb_close.png": close_button(),
        "btn_s_on.png": btn_s(False),
        "btn_s_off.png": btn_s(True),
        "btn_l_on.png": btn_l(False),
        "btn_l_off.png": btn_l(True),
        "btn_end.png": btn_end(),
        "story_stamp.png": stamp(),
        "menu_btn_1.png": menu_btn(),
        "menu_btn_2.png": menu_btn("おすすめアプリ"),
        "menu_fukidashi.png": speech_bubble(),
        "pb_tittle.png": title_plate(),
        "pb_btn_left.png": arrow("left"),
        "pb_btn_right.png": arrow("right"),
        "item.png": shop_row_picture(),
        "main_ui_EXP.png": exp_frame(False),
        "main_ui_EXP_2.png": exp_fill(),
        "main_ui_EXP_3.png": exp_frame(True),
        "main_ui_EXP_up.png": exp_up_button(),
        "main_ui_menu.png": menu_button(),
        "main_ui_shop.png": shop_button(),
        "main_ui_share.png": share_button(),
        "movie_trigger.png": movie_button(),
        "btn_trigger.png": offer_wall_button(),
        "bonus_count_frame.png": count_frame(),
        "bonus_start.png": banner("ボーナスタイム!", "ごはんがいっぱい！ どんどんタップ！", "#ffb0a0", CORAL_D),
        "bonus_end.png": banner("しゅうりょう!", "おなかいっぱい、ごちそうさま！", "#7f92f0", INDIGO),
        "touchstart.png": touch_prompt(),
        "skip.png": skip_button(),
        "fadein.png": fade_sprite(),
    }
    for k in (1, 2, 3):
        frames[f"main_ui_EXP_up_{k}.png"] = charge_marks(k)
    for d in range(10):
        frames[f"bonus_count_{d}.png"] = digit(d)
    return frames


# ---------------------------------------------------------------- separate picture files


def share_service(kind):
    """share/pb_*.png: the service's colours and a share mark; the game writes the service's
    name under the circle itself, so the picture holds no text."""
    cols = {"line": ("#3fd97a", "#07a84a"), "twitter": ("#5ab8f5", "#1a86d0"),
            "facebook": ("#5a8cf0", "#2a5ec0")}
    top, bottom = cols[kind]
    cv = Canvas(84, 84)
    ctx = cv.ctx
    circle(ctx, 42, 45, 38)
    fill(ctx, darker(bottom, 0.35))
    circle(ctx, 42, 41, 38)
    fill_source(ctx, linear(0, 3, 0, 79, [(0, top), (1, bottom)]), preserve=True)
    stroke(ctx, MOON, 3.5)
    # a share mark: three joined dots
    pts = ((29, 42), (55, 28), (55, 56))
    ctx.move_to(*pts[1])
    ctx.line_to(*pts[0])
    ctx.line_to(*pts[2])
    stroke(ctx, WHITE, 4.5)
    for p in pts:
        circle(ctx, p[0], p[1], 8)
        fill(ctx, WHITE)
    return cv


def help_page(n, page) -> Canvas:
    """help/help_N.png, laid over popup_l; the top-right corner stays clear for the close
    button of the last page."""
    w, h = 560, 880
    cv = Canvas(w, h)
    ctx = cv.ctx
    rounded_rect(ctx, 40, 40, 400, 70, 35)
    fill_source(ctx, linear(0, 40, 0, 110, [(0, "#ff9a8a"), (1, CORAL_D)]), preserve=True)
    stroke(ctx, MOON, 3.5)
    draw_text(cv, page["title"], 240, 75, 32, color=WHITE, stroke_width=3, stroke_color=darker(CORAL_D, 0.35), bold=1)
    # illustration panel
    rounded_rect(ctx, 40, 136, 480, 300, 26)
    fill_source(ctx, linear(0, 136, 0, 436, [(0, "#bfe8ff"), (1, "#f3e6ff")]), preserve=True)
    stroke(ctx, MOON, 3)
    ctx.save()
    rounded_rect(ctx, 40, 136, 480, 300, 26)
    ctx.clip()
    HELP_ART[n](cv)
    ctx.restore()
    y = 470
    for line in page["lines"]:
        if line:
            draw_text(cv, line, 280, y, 27, color=WHITE, bold=0)
        y += 40 if line else 22
    # page dots
    for i in range(4):
        circle(ctx, 72 + i * 30, 848, 8)
        fill(ctx, MOON if i == n - 1 else rgba(WHITE, 0.3))
    draw_text(cv, f"{n} / 4", 280, 848, 22, color=WHITE)
    if n < 4:
        draw_text(cv, "よこにスライド ▶", 450, 848, 20, color=AQUA_L)
    else:
        draw_text(cv, "右上の×でとじる", 450, 848, 20, color=AQUA_L)
    return cv


def _help_char(cv, char, x, y, scale, pose="stand"):
    pic = creatures.render(char, pose)[0]
    cv.draw_canvas(pic, x - 130 * scale, y - 238 * scale, scale)


def _help_food(cv, fid, x, y, scale=0.8, frame=0):
    pic = foods.food_frames(fid)[frame]
    cv.draw_canvas(pic, x - 48 * scale, y - 90 * scale, scale)


def _finger(ctx, x, y):
    ctx.save()
    ctx.translate(x, y)
    ctx.rotate(-0.4)
    rounded_rect(ctx, -9, -4, 18, 46, 9)
    fill(ctx, "#ffe0c8", preserve=True)
    stroke(ctx, INK, 3)
    rounded_rect(ctx, -16, 26, 32, 40, 12)
    fill(ctx, "#ffe0c8", preserve=True)
    stroke(ctx, INK, 3)
    ctx.restore()
    for k in range(3):
        ctx.new_path()
        ctx.arc(x - 4, y - 10, 14 + k * 9, math.pi * 1.15, math.pi * 1.75)
        stroke(ctx, rgba(CORAL_D, 0.8 - k * 0.2), 3)


def _art1(cv):
    ctx = cv.ctx
    _help_food(cv, 2, 150, 330, 1.1)
    _finger(ctx, 170, 300)
    _help_char(cv, 2, 360, 410, 0.95, "walk")
    ctx.move_to(220, 360)
    ctx.curve_to(250, 330, 280, 330, 300, 350)
    stroke(ctx, rgba(CORAL_D, 0.8), 4)
    # the gauge
    rounded_rect(ctx, 80, 170, 150, 44, 18)
    fill(ctx, rgba(WHITE, 0.6), preserve=True)
    stroke(ctx, INK, 3)
    rounded_rect(ctx, 84, 174, 100, 36, 14)
    fill(ctx, TEAL)
    draw_text(cv, "EXP", 130, 192, 20, color=WHITE, stroke_width=3, stroke_color=darker(TEAL_D, 0.4), bold=1)


def _art2(cv):
    btn = exp_up_button()
    cv.draw_canvas(btn, 90, 200, 1.0)
    cv.draw_canvas(charge_marks(3), 90, 200, 1.0)
    _help_char(cv, 6, 380, 420, 0.95, "exp2")
    # the awake gauge large enough that its 「覚醒!」 reads at the page's size
    fr = exp_frame(True)
    cv.draw_canvas(fr, 56, 336, 1.3)


def _art3(cv):
    for fid, x in ((6, 110), (7, 190), (8, 270)):
        _help_food(cv, fid, x, 280, 0.9)
    for c, x in ((3, 100), (4, 200), (5, 300)):
        _help_char(cv, c, x, 430, 0.48)
    draw_text(cv, "？", 200, 180, 40, color=darker(CORAL_D, 0.25), stroke_width=4, stroke_color=WHITE, bold=2)
    # the button as the player meets it: the game lays its countdown digits on the clock face
    # (tens 70 and units 25 points left of the centre, 20 above it), here at 0 and 7 seconds
    btn = share_button()
    cx, cy = btn.w / 2, btn.h / 2 - 20
    for d, dx in ((0, -70), (7, -25)):
        pic = digit(d)
        btn.draw_canvas(pic, cx + dx - pic.w / 2, cy - pic.h / 2, 1.0)
    cv.draw_canvas(btn, 330, 200, 0.55)


def _art4(cv):
    ctx = cv.ctx
    rounded_rect(ctx, 80, 170, 180, 230, 14)
    fill(ctx, CREAM, preserve=True)
    stroke(ctx, INK, 3)
    for k in range(5):
        ctx.move_to(100, 220 + k * 32)
        ctx.line_to(240, 220 + k * 32)
    stroke(ctx, rgba(LAV_D, 0.6), 3)
    draw_text(cv, "スカウト日報", 170, 194, 22, color=INK, bold=1)
    _help_char(cv, 12, 390, 420, 0.9)
    cv.draw_canvas(shop_row_picture(), 120, 300, 0.8)


HELP_ART = {1: _art1, 2: _art2, 3: _art3, 4: _art4}


def hidden_shop_title():
    cv = Canvas(640, 360)
    ctx = cv.ctx
    rounded_rect(ctx, 20, 20, 600, 320, 40)
    fill_source(ctx, linear(0, 20, 0, 340, [(0, "#3a4aa0"), (1, "#1c2556")]), preserve=True)
    stroke(ctx, MOON, 6)
    for (x, y, r) in ((80, 70, 14), (560, 90, 12), (520, 290, 10), (110, 280, 9), (320, 50, 8)):
        sparkle(ctx, x, y, r, MOON)
    draw_text(cv, "限定SHOP", 320, 150, 84, color=MOON, stroke_width=8, stroke_color=NAVY, bold=3)
    draw_text(cv, "すすむほど、ひらくおみせ", 320, 250, 32, color=WHITE, stroke_width=4, stroke_color=NAVY, bold=1)
    return cv


def hidden_shop_button(locked):
    w, h = 560, 120
    cv = Canvas(w, h)
    ctx = cv.ctx
    if not locked:
        rounded_rect(ctx, 6, 12, w - 12, h - 16, 28)
        fill(ctx, darker(SAND_D_UI, 0.3))
        rounded_rect(ctx, 6, 6, w - 12, h - 16, 28)
        fill_source(ctx, linear(0, 0, 0, h, [(0, "#fffaf0"), (1, "#f3dfb8")]), preserve=True)
        stroke(ctx, GOLD_D, 4)
        for x in (36, w - 36):
            star_path(ctx, x, h / 2 - 2, 12, 5, round_=0.4)
            fill(ctx, GOLD)
    else:
        rounded_rect(ctx, 6, 6, w - 12, h - 16, 28)
        fill(ctx, rgba("#10142e", 0.55), preserve=True)
        stroke(ctx, rgba(WHITE, 0.5), 3)
        # a padlock at the left end, clear of the caption in the middle, its body over the
        # button's left star so no point of the star shows beside it
        x, y = 36, h / 2 - 6
        ctx.new_path()
        ctx.arc(x, y - 8, 13, math.pi, 2 * math.pi)
        stroke(ctx, MOON, 5)
        rounded_rect(ctx, x - 19, y - 8, 38, 30, 6)
        fill(ctx, GOLD, preserve=True)
        stroke(ctx, INK, 3)
        circle(ctx, x, y + 5, 4)
        fill(ctx, INK)
    return cv


SAND_D_UI = "#d9b574"


def hidden_shop_close():
    cv = close_button(96)
    return cv


def speaker_icon(kind):
    """A speaker's face, 112 wide: the story popup starts its text just right of it."""
    cv = Canvas(112, 112)
    ctx = cv.ctx
    ctx.scale(112 / 120, 112 / 120)
    bg = {"dancho": "#bfe3b0", "kani": "#ffd0c8", "kamome": "#cfe6ff"}[kind]
    circle(ctx, 60, 62, 54)
    fill(ctx, rgba("#0b0f2a", 0.4))
    circle(ctx, 60, 58, 54)
    fill(ctx, bg, preserve=True)
    stroke(ctx, MOON, 5)
    ctx.save()
    circle(ctx, 60, 58, 51)
    ctx.clip()
    if kind == "dancho":
        ellipse(ctx, 60, 118, 50, 34)
        fill(ctx, "#7fb06a", preserve=True)
        stroke(ctx, INK, 3)
        circle(ctx, 60, 64, 30)
        fill(ctx, "#a6d08a", preserve=True)
        stroke(ctx, INK, 3.5)
        for dx in (-11, 11):
            ctx.new_path()
            ctx.arc(60 + dx, 62, 5, math.pi * 1.1, math.pi * 1.9)
            stroke(ctx, INK, 3)
        ctx.new_path()
        ctx.arc(60, 72, 7, math.pi * 0.15, math.pi * 0.85)
        stroke(ctx, INK, 2.5)
        # white eyebrows and a captain's cap
        for dx in (-12, 12):
            ellipse(ctx, 60 + dx, 52, 8, 3)
            fill(ctx, WHITE, preserve=True)
            stroke(ctx, INK, 1.5)
        ctx.rectangle(32, 30, 56, 14)
        fill(ctx, NAVY2, preserve=True)
        stroke(ctx, INK, 3)
        ellipse(ctx, 60, 28, 24, 12)
        fill(ctx, WHITE, preserve=True)
        stroke(ctx, INK, 3)
        star_path(ctx, 60, 36, 5, 2.2, round_=0.3)
        fill(ctx, GOLD)
    elif kind == "kani":
        for side in (-1, 1):
            ctx.save()
            ctx.translate(60 + side * 38, 48)
            ctx.scale(side, 1)
            ellipse(ctx, 0, 0, 16, 12, -0.4)
            fill(ctx, "#ff6b5a", preserve=True)
            stroke(ctx, INK, 3)
            ctx.move_to(2, -4)
            ctx.line_to(16, -14)
            stroke(ctx, INK, 3)
            ctx.restore()
        ellipse(ctx, 60, 86, 40, 30)
        fill(ctx, "#ff6b5a", preserve=True)
        stroke(ctx, INK, 3.5)
        for dx in (-14, 14):
            ctx.move_to(60 + dx, 62)
            ctx.line_to(60 + dx, 48)
            stroke(ctx, INK, 3)
            circle(ctx, 60 + dx, 46, 7)
            fill(ctx, WHITE, preserve=True)
            stroke(ctx, INK, 2.5)
            circle(ctx, 60 + dx, 47, 3.5)
            fill(ctx, INK)
        ctx.new_path()
        ctx.arc(60, 84, 8, math.pi * 0.15, math.pi * 0.85)
        stroke(ctx, INK, 2.5)
        # a posh little pearl necklace
        for k in range(5):
            circle(ctx, 44 + k * 8, 100 + abs(k - 2) * -2 + 4, 3.5)
            fill(ctx, WHITE, preserve=True)
            stroke(ctx, INK, 1.2)
        for dx in (-26, 26):
            ellipse(ctx, 60 + dx, 90, 6, 3.5)
            fill(ctx, rgba(PINK, 0.9))
    else:
        ellipse(ctx, 60, 80, 36, 32)
        fill(ctx, WHITE, preserve=True)
        stroke(ctx, INK, 3.5)
        for dx in (-12, 12):
            circle(ctx, 60 + dx, 72, 4.5)
            fill(ctx, INK)
        ctx.move_to(48, 86)
        ctx.line_to(72, 86)
        ctx.line_to(60, 98)
        ctx.close_path()
        fill(ctx, SUN, preserve=True)
        stroke(ctx, INK, 2.5)
        # the mail carrier's cap and bag strap
        ctx.new_path()
        ctx.arc(60, 56, 26, math.pi, 2 * math.pi)
        ctx.close_path()
        fill(ctx, CORAL, preserve=True)
        stroke(ctx, INK, 3)
        rounded_rect(ctx, 56, 32, 40, 8, 4)
        fill(ctx, CORAL_D, preserve=True)
        stroke(ctx, INK, 2)
        ctx.move_to(26, 100)
        ctx.line_to(94, 70)
        stroke(ctx, BROWN, 6)
    ctx.restore()
    circle(ctx, 60, 58, 54)
    stroke(ctx, MOON, 5)
    return cv


ICONS = {"icon_dancho.png": "dancho", "icon_kani.png": "kani", "icon_kamome.png": "kamome"}
