"""The ground-band check: in every stage's background, and the bonus feeding's, the ground must
hold the band where food and the creature walk, so nothing walks on the sea or the sky.

The generator runs it on each background it draws and refuses to write one that fails; the
tests run it (`python3 -m gen.checks`, from tools/content) on the generator's drawings.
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


def main():
    from . import scenes
    top, bottom, left, right = walking_band()
    print(f"feet land on rows {top} to {bottom}, columns {left} to {right}")
    if not _refuses_a_low_shore():
        print("the ground check passes a beach whose sand starts below the walking band",
              file=sys.stderr)
        return 1
    problems = []
    for name in background_names():
        found = ground_problems(name, scenes.background(name))
        print(f"{name}: {'ground holds the band' if not found else 'FAILS'}")
        problems += found
    for p in problems:
        print(p, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
