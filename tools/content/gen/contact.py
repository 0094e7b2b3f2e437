"""A contact sheet of every picture in the pack, so a person can judge the look at a glance."""

import plistlib
import re
from pathlib import Path

from PIL import Image, ImageDraw

from .art import font

BG = (58, 66, 98)
CELL_BG = (104, 122, 164)
TEXT = (255, 248, 231)
WIDTH = 2400
# A 3:4 window of 852 pixels' height shows the 1136-point design at three quarters.
PLAY_SCALE = 0.75


def _frames(images: Path):
    root = plistlib.loads((images / "image.plist").read_bytes())
    sheet = Image.open(images / "image.png").convert("RGBA")
    out = []
    for name in sorted(root["frames"]):
        x, y, w, h = map(int, re.findall(r"-?\d+", root["frames"][name]["frame"]))
        out.append((name, sheet.crop((x, y, x + w, y + h))))
    return out


def _files(images: Path, folder, pattern="*"):
    return [(p.name, Image.open(p).convert("RGBA")) for p in sorted((images / folder).glob(pattern))]


def _natural(items):
    def key(kv):
        return [int(t) if t.isdigit() else t for t in re.split(r"(\d+)", kv[0])]
    return sorted(items, key=key)


def _at_play_size(img):
    return img.resize((round(img.width * PLAY_SCALE), round(img.height * PLAY_SCALE)), Image.LANCZOS)


def make(images: Path, out: Path):
    from . import mockups
    sections = [
        ("mock screens at the game's layout positions", mockups.all_mocks(images), 380),
        ("background/ (852 x 1136)", _natural(_files(images, "background")), 150),
        ("character/ standing, walking, EXP-up 1 and 2", _natural(_files(images, "character", "character_*.png")), 110),
        ("character/ eating pictures tap_SS_FF_V", _natural(_files(images, "character", "tap_*.png")), 92),
        ("item/ two walking frames per food", _natural(_files(images, "item")), 64),
        # What the look-alike check compares, as a player sees it on a 3:4 window.
        ("every food and form at the size drawn in play (3:4 window)",
         [(n, _at_play_size(img)) for n, img in
          _natural(_files(images, "item", "item_??.png")) + _files(images, "item", "item_bonus.png")
          + _natural(_files(images, "character", "character_??_1.png"))], 196),
        ("image.plist frames", _frames(images), 120),
        ("ending_scene/", _natural(_files(images, "ending_scene")), 190),
        ("sns/ diary postcards", _natural(_files(images, "sns")), 180),
        ("help/", _natural(_files(images, "help")), 220),
        ("icon/, share/, hiddenshop/", _files(images, "icon") + _files(images, "share") + _files(images, "hiddenshop"), 140),
    ]
    label_font = font(14)
    head_font = font(30)
    pages = []
    for title, items, cell in sections:
        cols = max(1, (WIDTH - 20) // (cell + 12))
        rows = (len(items) + cols - 1) // cols
        page = Image.new("RGB", (WIDTH, 60 + rows * (cell + 34) + 10), BG)
        d = ImageDraw.Draw(page)
        d.text((20, 14), f"{title}  ({len(items)})", font=head_font, fill=TEXT)
        for k, (name, img) in enumerate(items):
            x = 20 + (k % cols) * (cell + 12)
            y = 60 + (k // cols) * (cell + 34)
            d.rectangle((x, y, x + cell, y + cell), fill=CELL_BG)
            thumb = img.copy()
            thumb.thumbnail((cell, cell), Image.LANCZOS)
            page.paste(thumb, (x + (cell - thumb.width) // 2, y + (cell - thumb.height) // 2), thumb)
            label = name if len(name) <= cell // 7 else name[: cell // 7 - 1] + "…"
            d.text((x, y + cell + 4), label, font=label_font, fill=TEXT)
        pages.append(page)
    sheet = Image.new("RGB", (WIDTH, sum(p.height for p in pages)), BG)
    y = 0
    for p in pages:
        sheet.paste(p, (0, y))
        y += p.height
    sheet = sheet.quantize(colors=256, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE)
    sheet.save(out, optimize=True)
