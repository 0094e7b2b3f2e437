"""Checks of the drawings the game's layout relies on, run by the generator before it writes
and by the tests (`python3 -m gen.checks`, from tools/content) on the generator's drawings.

The ground band: in every stage's background, and the bonus feeding's, the ground must hold the
band where food and the creature walk, so nothing walks on the sea or the sky.

The button row: nothing lying on a background's ground (a pool, a shell, a rock) may sit behind
the main screen's buttons, where a player would see only its rim.

The help pages' words: the pages are pictures, so the game's label contrast test cannot see
their text; the generator knows every text it draws there, and each must read at 4.5:1 against
the pixels around its letters (its outline, or the page and the popup frame behind it), as a
label must.
"""

import functools
import sys

import numpy as np

from . import content as c

# Where the game walks food and the creature (scene/Wander.cpp, core/GameManager.cpp): a
# picture's middle from 350 points up the screen to the screen's height less 370, and at most
# 230 points either side of the middle. The screen is 1136 points high on every shape, and the
# background is drawn 1:1 about the screen's middle on the narrowest and the 3:4 screens (only
# a screen wider than 3:4 enlarges it, which brings the band closer to the middle).
DESIGN_W, DESIGN_H = 852, 1136
FIELD_BOTTOM = 350
FIELD_TOP_INSET = 370
FIELD_HALF_WIDTH = 230
# Feet are where a picture is at least half opaque; its soft shadow is fainter.
SOLID = 128
FEET_ROWS = 6


def _feet(img):
    """(lowest row, leftmost and rightmost column of the feet) of an RGBA picture, measured from
    its middle."""
    a = np.asarray(img, np.uint8)[..., 3]
    rows = np.nonzero((a >= SOLID).any(axis=1))[0]
    lowest = int(rows.max())
    cols = np.nonzero((a[lowest - FEET_ROWS + 1:lowest + 1] >= SOLID).any(axis=0))[0]
    h, w = a.shape
    return lowest - h / 2, cols.min() - w / 2, cols.max() + 1 - w / 2


@functools.lru_cache(maxsize=None)
def walking_band():
    """(top row, bottom row, left column, right column) of the background picture's design
    area that the feet of food and forms can land on."""
    from . import creatures, foods
    from .main import character_numbers, food_ids
    pictures = [f.to_pil() for food in food_ids() + [-1] for f in foods.food_frames(food)]
    pictures += [f.to_pil() for char in character_numbers() for f in creatures.character_frames(char)]
    feet = [_feet(p) for p in pictures]
    highest_middle = FIELD_TOP_INSET          # picture row of the highest middle
    lowest_middle = DESIGN_H - FIELD_BOTTOM   # and of the lowest
    top = highest_middle + min(f[0] for f in feet)
    bottom = lowest_middle + max(f[0] for f in feet)
    left = DESIGN_W / 2 - FIELD_HALF_WIDTH + min(f[1] for f in feet)
    right = DESIGN_W / 2 + FIELD_HALF_WIDTH + max(f[2] for f in feet)
    return int(np.floor(top)), int(np.ceil(bottom)), int(np.floor(left)), int(np.ceil(right))


def ground_problems(name, cv):
    """What is wrong with a drawn background's ground (its canvas as the scenes module drew it,
    with the ground it marked); empty when the ground holds the walking band."""
    ground = getattr(cv, "ground", None)
    if ground is None:
        return [f"{name}: marks no ground; food and the creature would walk on nothing"]
    ground.flush()
    mask = np.frombuffer(ground.get_data(), np.uint8).reshape(cv.h, ground.get_stride())[:, :cv.w]
    top, bottom, left, right = walking_band()
    band = mask[top:bottom + 1, max(0, left):min(cv.w, right)] >= SOLID
    if band.all():
        return []
    problems = []
    missing = ~band
    for col in np.nonzero(missing.any(axis=0))[0][:: max(1, missing.shape[1] // 4)][:4]:
        rows = np.nonzero(missing[:, col])[0]
        problems.append(f"{name}: in column {left + col} the ground does not reach rows "
                        f"{top + rows.min()} to {top + rows.max()}; feet land from row {top} "
                        f"to {bottom}")
    return problems


# The main screen's button row (scene/GameScene.cpp), in the background picture's rows and
# columns: four 132-point buttons 200 points up from the bottom at 240 and 80 points either side
# of the middle, the video button 152 points high, the EXP-up button's charge marks above it.
# The buttons stand at the same place on the picture on every screen shape.
BUTTON_ROW = (DESIGN_W / 2 - 306, DESIGN_H - 276, DESIGN_W / 2 + 306, DESIGN_H - 124)


def prop_problems(name, cv):
    """The things lying on a drawn background's ground (pools, shells, rocks, as the scenes
    module recorded them) that the button row would hide, wholly or in part, or that cross the
    picture's bottom edge."""
    x0, y0, x1, y1 = BUTTON_ROW
    problems = []
    for (a, b, c_, d) in getattr(cv, "props", None) or []:
        if a < x1 and c_ > x0 and b < y1 and d > y0:
            problems.append(f"{name}: something on the ground at columns {a:.0f} to {c_:.0f}, rows "
                            f"{b:.0f} to {d:.0f} lies behind the button row (columns {x0:.0f} to "
                            f"{x1:.0f}, rows {y0:.0f} to {y1:.0f})")
        if d > DESIGN_H:
            # the rows mirrored below come from the bare drawing, which would cut it off there
            problems.append(f"{name}: something on the ground at columns {a:.0f} to {c_:.0f} lies "
                            f"across the picture's bottom edge (down to row {d:.0f})")
    return problems


LEAST_CONTRAST = 4.5
# The share of the pixels around the letters that may fall short (anti-aliasing, a sparkle).
SHORT_SHARE = 0.05


def _luminance(rgb):
    c = rgb / 255.0
    c = np.where(c <= 0.04045, c / 12.92, ((c + 0.055) / 1.055) ** 2.4)
    return c @ np.array([0.2126, 0.7152, 0.0722])


def text_problems(name, picture, texts, offset=(0, 0)):
    """The texts drawn on `picture` (an RGB array of what the player sees: the picture on what
    lies behind it; the picture's own pixel (0, 0) at `offset`) that read under 4.5:1."""
    from .art import rgba
    problems = []
    h, w, _ = picture.shape
    for t in texts:
        g = np.asarray(t["glyphs"], np.uint8)
        gh, gw = g.shape
        x0, y0 = t["x"] + offset[0], t["y"] + offset[1]
        # the letters' pixels and the ring one pixel round them, on the whole picture's grid
        letters = np.zeros((h, w), bool)
        touched = np.zeros((h, w), bool)
        ys, xs = np.nonzero(g >= 128)
        ys, xs = ys + y0, xs + x0
        inside = (ys >= 0) & (ys < h) & (xs >= 0) & (xs < w)
        letters[ys[inside], xs[inside]] = True
        for dy in (-1, 0, 1):
            for dx in (-1, 0, 1):
                yy, xx = ys + dy, xs + dx
                ok = (yy >= 0) & (yy < h) & (xx >= 0) & (xx < w)
                touched[yy[ok], xx[ok]] = True
        any_ink = np.zeros((h, w), bool)
        ys0, xs0 = np.nonzero(g > 0)
        ys0, xs0 = ys0 + y0, xs0 + x0
        ok = (ys0 >= 0) & (ys0 < h) & (xs0 >= 0) & (xs0 < w)
        any_ink[ys0[ok], xs0[ok]] = True
        ring = touched & ~any_ink
        if not ring.any():
            continue
        ink = _luminance(np.array(rgba(t["color"])[:3]) * 255.0)
        around = _luminance(picture[ring].astype(np.float64))
        ratio = (np.maximum(around, ink) + 0.05) / (np.minimum(around, ink) + 0.05)
        reached = float(np.quantile(ratio, SHORT_SHARE))
        if reached < LEAST_CONTRAST:
            text = t["text"].replace("\n", " / ")
            problems.append(f"{name}: 「{text}」 reads at {reached:.2f}:1 against what is around "
                            f"its letters; it needs {LEAST_CONTRAST}:1 (an outline, or another colour)")
    return problems


def help_problems():
    """Every text on the four help pages, seen as the game shows them: centred on popup_l."""
    from PIL import Image
    from . import ui
    from .art import recording_texts
    frame = ui.sheet_frames()["popup_l.png"].to_pil()
    problems = []
    for n, page in enumerate(c.HELP, start=1):
        with recording_texts() as texts:
            cv = ui.help_page(n, page)
        seen = Image.new("RGBA", frame.size, (40, 40, 48, 255))
        seen.alpha_composite(frame)
        pic = cv.to_pil()
        offset = ((frame.width - pic.width) // 2, (frame.height - pic.height) // 2)
        seen.alpha_composite(pic, offset)
        mine = [t for t in texts if t["canvas"] is cv]
        problems += text_problems(f"help_{n}.png", np.asarray(seen.convert("RGB")), mine, offset)
    return problems


def background_names():
    return sorted({s["Background"] for s in c.STAGES.values()} | {c.BONUS["Background"]})


def _refuses_a_low_shore():
    """The check itself: a beach whose sand starts below the band's top, or a picture without
    ground, must fail; sand from above it must pass."""
    from . import scenes
    from .art import Canvas

    def beach(shore):
        cv = Canvas(DESIGN_W, DESIGN_H, background="#2a3a80")
        scenes.band(cv, shore, 4, 1, "#e8d7a2", ground=True)
        return cv

    top = walking_band()[0]
    return (ground_problems("low shore", beach(top + 30)) != []
            and ground_problems("no ground", Canvas(DESIGN_W, DESIGN_H)) != []
            and ground_problems("high shore", beach(top - 20)) == [])


def _refuses_hidden_props():
    """The check itself: a shell lying between two buttons must fail, one above the row pass,
    and the bare drawing must leave it out."""
    from . import scenes
    from .art import Canvas

    def beach(y, bare=False):
        cv = Canvas(DESIGN_W, DESIGN_H)
        cv.bare = bare
        scenes.shell(cv, DESIGN_W / 2, y, 1.0)
        return cv

    row = BUTTON_ROW[1] + 40
    return (prop_problems("shell", beach(row)) != [] and prop_problems("shell", beach(700)) == []
            and not (getattr(beach(row, bare=True), "props", None) or [])
            and np.asarray(beach(row, bare=True).to_pil())[..., 3].max() == 0)


def _refuses_faint_words():
    """The check itself: white words on a pale panel must fail, outlined in ink they must pass."""
    from .art import INK, Canvas, draw_text, recording_texts

    def panel(**outline):
        with recording_texts() as texts:
            cv = Canvas(200, 80, background="#bfe8ff")
            draw_text(cv, "覚醒!", 100, 40, 30, color="#ffffff", bold=1, **outline)
        return text_problems("panel", np.asarray(cv.to_pil().convert("RGB")), texts)

    return panel() != [] and panel(stroke_width=3, stroke_color=INK) == []


def main():
    from . import scenes
    top, bottom, left, right = walking_band()
    print(f"feet land on rows {top} to {bottom}, columns {left} to {right}")
    if not _refuses_a_low_shore():
        print("the ground check passes a beach whose sand starts below the walking band",
              file=sys.stderr)
        return 1
    if not _refuses_hidden_props():
        print("the button row's check passes a shell lying behind the buttons", file=sys.stderr)
        return 1
    if not _refuses_faint_words():
        print("the help pages' check passes white words on a pale panel", file=sys.stderr)
        return 1
    problems = []
    for name in background_names():
        cv = scenes.background(name)
        found = ground_problems(name, cv) + prop_problems(name, cv)
        print(f"{name}: {'ground holds the band, nothing behind the buttons' if not found else 'FAILS'}")
        problems += found
    found = help_problems()
    print(f"help pages: {'every text reads' if not found else 'FAIL'}")
    problems += found
    for p in problems:
        print(p, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
