"""Mock screens composed from the pack at the positions the game's layouts use, so the contact
sheet shows whether the frames fit what is placed on them. Positions are design units with
y up from the bottom, as in the game; text is set in the game's font and colours.
"""

import plistlib
import re
from pathlib import Path

from PIL import Image, ImageDraw

from . import content as c
from .art import font

W, H = 852, 1136
CX, CY = W / 2, H / 2


class Screen:
    def __init__(self, images: Path, background):
        self.images = images
        self.img = Image.open(images / "background" / background).convert("RGBA")
        root = plistlib.loads((images / "image.plist").read_bytes())
        self.sheet = Image.open(images / "image.png").convert("RGBA")
        self.frames = {k: tuple(map(int, re.findall(r"-?\d+", v["frame"]))) for k, v in root["frames"].items()}

    def frame(self, name):
        x, y, w, h = self.frames[name]
        return self.sheet.crop((x, y, x + w, y + h))

    def file(self, rel):
        return Image.open(self.images / rel).convert("RGBA")

    def put(self, pic, x, y, scale=1.0, flip=False):
        if scale != 1.0:
            pic = pic.resize((max(1, round(pic.width * scale)), max(1, round(pic.height * scale))), Image.LANCZOS)
        if flip:
            pic = pic.transpose(Image.FLIP_LEFT_RIGHT)
        self.img.alpha_composite(pic, (round(x - pic.width / 2), round(H - y - pic.height / 2)))

    def dim(self, rgba=(30, 30, 30, 220)):
        self.img.alpha_composite(Image.new("RGBA", self.img.size, rgba))

    def text(self, s, x, y, size, color=(255, 255, 255), anchor="mm", width=None):
        s = s.replace("[name]", "ルメ")
        d = ImageDraw.Draw(self.img)
        f = font(size)
        if width:
            s = "\n".join(_wrap(line, f, width) for line in s.split("\n"))
        d.multiline_text((x, H - y), s, font=f, fill=color, anchor=anchor, spacing=int(size * 0.25))


def _wrap(line, f, width):
    out, cur = [], ""
    for ch in line:
        if f.getlength(cur + ch) > width and cur:
            out.append(cur)
            cur = ch
        else:
            cur += ch
    out.append(cur)
    return "\n".join(out)


def main_screen(images):
    s = Screen(images, "haikei1.jpg")
    for (fid, x, y) in ((1, 300, 560), (2, 560, 470), (3, 420, 700), (1, 620, 640)):
        s.put(s.file(f"item/item_{fid:02d}.png"), x, y)
    s.put(s.file("character/character_01_1.png"), CX, 520)
    bx, by = CX - 240, H - 90
    s.put(s.frame("main_ui_EXP_2.png").crop((0, 30, 150, 62)), bx, by - 15)
    s.put(s.frame("main_ui_EXP.png"), bx, by)
    s.text("12/20", bx, H - 134, 22)
    s.put(s.frame("main_ui_EXP_up.png"), CX - 240, 200)
    s.put(s.frame("main_ui_EXP_up_3.png"), CX - 240, 200)
    s.put(s.frame("main_ui_menu.png"), CX - 80, 200)
    s.put(s.frame("main_ui_shop.png"), CX + 80, 200)
    s.put(s.frame("movie_trigger.png"), CX + 240, 200)
    s.text("動画視聴で\n50coin GET", CX + 240, 242, 15, (0, 0, 0))
    s.put(s.frame("main_ui_share.png"), CX, H - 250)
    s.put(s.frame("bonus_count_0.png"), CX - 70, H - 250 + 20)
    s.put(s.frame("bonus_count_7.png"), CX - 25, H - 250 + 20)
    s.put(s.frame("btn_trigger.png"), CX + 240, H - 105)
    return s.img


def story_popup(images):
    s = Screen(images, "haikei2.jpg")
    s.put(s.file("character/character_02_1.png"), CX, 520)
    s.dim()
    s.put(s.frame("popup_s.png"), CX, CY)
    s.put(s.file("icon/icon_dancho.png"), CX - 210, CY + 50)
    s.text(c.NEWS[1][1], CX + 80 - 232, CY - 60, 27, anchor="lm", width=464)
    s.put(s.frame("btn_s_on.png"), CX + 180, CY - 115)
    s.text("次へ", CX + 180, CY - 115, 28)
    return s.img


def evolution_popup(images):
    s = Screen(images, "haikei3.jpg")
    s.dim()
    s.put(s.frame("popup_m.png"), CX, CY)
    s.put(s.frame("pb_close.png"), CX + 270, CY + 305)
    s.put(s.file("character/character_03_1.png"), CX, CY + 60, 0.8)
    s.text(c.STAGES[3]["EvolutionTitle"], CX, CY + 300, 40)
    s.text(c.STAGES[3]["Title"], CX, CY + 240, 32)
    s.text(c.WORDS["Evolution"], CX, CY - 138, 25, width=480)
    for k, (kind, name) in enumerate((("twitter", "Twitter"), ("facebook", "Facebook"))):
        s.put(s.file(f"share/pb_{kind}.png"), CX - 57 + k * 114, CY - 242)
        s.text(name, CX - 57 + k * 114, CY - 299, 22)
    return s.img


def diary(images):
    s = Screen(images, "haikei6.jpg")
    s.dim()
    s.put(s.frame("popup_l.png"), CX, CY)
    s.put(s.frame("pb_tittle.png"), CX, CY + 420)
    s.put(s.frame("pb_close.png"), CX + 270, CY + 435)
    s.text(c.STAGES[6]["Title"], CX - 250, CY + 438, 32, anchor="la")
    s.text(c.STAGES[6]["EvolutionTitle"], CX - 260, CY + 340, 28, anchor="ld")
    s.put(s.file("sns/sns_6.jpg"), CX, CY + 194, 0.5)
    # The body scrolls inside a 580 x 390 view whose bottom-left corner is at (-260, -334).
    body = "\n" + "\n".join(c.NEWS[6])
    view = Image.new("RGBA", (580, 390), (0, 0, 0, 0))
    ImageDraw.Draw(view).multiline_text((0, 0), body.replace("[name]", "ルメ"), font=font(28),
                                        fill=(255, 255, 255), spacing=7)
    s.img.alpha_composite(view, (round(CX - 260), round(H - (CY - 334 + 390))))
    s.put(s.frame("pb_btn_left.png"), CX - 270, CY - 390)
    s.put(s.frame("pb_btn_right.png"), CX + 270, CY - 390)
    for k, kind in enumerate(("line", "twitter", "facebook")):
        s.put(s.file(f"share/pb_{kind}.png"), CX - 126 + k * 126, CY - 390)
    return s.img


def question(images):
    s = Screen(images, "haikei8.jpg")
    s.dim()
    s.put(s.frame("popup_s.png"), CX, CY)
    s.text(c.QUESTIONS[8]["Question"], CX, CY + 100, 30, width=464)
    for n in (1, 2):
        y = CY + 10 - 90 * (n - 1)
        s.put(s.frame("btn_end.png"), CX, y)
        s.text(c.QUESTIONS[8]["Answers"][str(n)]["Answer"], CX, y, 25)
    s.put(s.frame("story_stamp.png"), CX + 250, CY + 10)
    return s.img


def share_popup(images):
    s = Screen(images, "haikei4.jpg")
    s.dim()
    s.put(s.frame("popup_m.png"), CX, CY)
    s.put(s.file("character/character_04_1.png"), CX - 210, CY + 50, 0.55, flip=True)
    s.put(s.frame("menu_fukidashi.png"), CX + 80, CY + 50)
    s.text(c.WORDS["Share"], CX + 80 + 25 - 152, CY + 50, 25, anchor="lm", width=304)
    s.put(s.frame("pb_close.png"), CX + 270, CY + 305)
    for k, kind in enumerate(("line", "twitter", "facebook")):
        s.put(s.file(f"share/pb_{kind}.png"), CX - 126 + k * 126, CY - 230)
    return s.img


def menu(images):
    s = Screen(images, "haikei3.jpg")
    s.dim()
    s.put(s.frame("popup_l.png"), CX, CY)
    s.put(s.frame("pb_close.png"), CX + 270, CY + 435)
    # The entries top to bottom; the recommended-apps picture carries its own caption.
    for i, caption in enumerate(("スカウト日報", "ヘルプ", "", "限定ＳＨＯＰ")):
        y = CY + 367 - 97 * i
        s.put(s.frame("menu_btn_1.png" if caption else "menu_btn_2.png"), CX, y, 0.92)
        if caption:
            s.text(caption, CX, y, 37)
    return s.img


MOCKS = [("main screen", main_screen), ("story", story_popup), ("evolution", evolution_popup),
         ("question", question), ("share", share_popup), ("diary", diary), ("menu", menu)]


def all_mocks(images: Path):
    return [(name, fn(images)) for name, fn in MOCKS]
