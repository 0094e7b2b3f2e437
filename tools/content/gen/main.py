"""Generates Lumetide's content pack: lists, pictures, the sprite sheet and sounds.

Every file name is derived from the content module, the same way the game derives it, so the
pack always holds what the lists ask for. Output is deterministic: run it twice and the files
are byte-for-byte the same.
"""

import argparse
import os
import shutil
from concurrent.futures import ProcessPoolExecutor
from pathlib import Path

from PIL import Image

from . import content as c

ROOT = Path(__file__).resolve().parents[3]
DATA = ROOT / "data"
IMAGES = DATA / "Images"

# Folders the generator owns completely; they are emptied before each run so no stale file
# survives a rename. (fonts/ is filled by the build and never touched here.)
OWNED = ["Lists", "background", "character", "item", "icon", "ending_scene", "help", "sns",
         "share", "hiddenshop", "Sounds/bgm", "Sounds/se"]


def _save_png(img: Image.Image, path: Path):
    path.parent.mkdir(parents=True, exist_ok=True)
    img.save(path, optimize=True)


def _save_jpg(img: Image.Image, path: Path, quality=88):
    path.parent.mkdir(parents=True, exist_ok=True)
    img.convert("RGB").save(path, quality=quality, optimize=True, subsampling=0)


# ---------------------------------------------------------------- what the lists ask for


def character_numbers():
    return sorted({s["Character"] for s in c.STAGES.values()})


def food_ids():
    return sorted({i["Item"] for s in c.STAGES.values() for i in s["Items"]})


def eating_pictures():
    """(stage, food, variant) for every eating picture the game can ask for."""
    out = []
    for n, s in c.STAGES.items():
        seen = set()
        for i in s["Items"]:
            if i["Item"] in seen:
                continue
            seen.add(i["Item"])
            for v in range(1, i["Tap"] + 1):
                out.append((n, i["Item"], v))
    return out


def background_names():
    names = {s["Background"] for s in c.STAGES.values()} | {c.BONUS["Background"], "haikei1.jpg"}
    return sorted(names)


def icon_names():
    names = {s["Icon"] for s in c.STAGES.values()} | {s["Icon"] for s in c.SELECTS.values()}
    return sorted(n for n in names if n)


def ending_pictures():
    names = set()
    for e in c.ENDINGS.values():
        names.add(e["Background1"])
        if e["Background2"]:
            names.add(e["Background2"])
    return sorted(names)


def bgm_names():
    names = {s["Bgm"] for s in c.STAGES.values()} | {c.BONUS["Bgm"]}
    names |= {c.NARRATION_BGM_OPENING, c.NARRATION_BGM_EVOLUTE, c.NARRATION_BGM_ENDING}
    return sorted(n for n in names if n)


def se_names():
    names = {s["Se"] for s in c.STAGES.values()} | {c.BONUS["Se"]}
    names |= {"btn.mp3", "evolution.mp3", "evolution_end.mp3", "se_exp_l_A.mp3"}
    return sorted(names)


# ---------------------------------------------------------------- jobs (run in worker processes)


def job_character(char):
    from . import creatures
    for k, cv in enumerate(creatures.character_frames(char)):
        _save_png(cv.to_pil(), IMAGES / "character" / f"character_{char:02d}_{k + 1}.png")
    return f"character {char}"


def job_eating(args):
    from . import creatures, foods
    stage, food, variant = args
    char = c.STAGES[stage]["Character"]
    cv = creatures.eating_picture(char, foods.food_still(food), variant)
    _save_png(cv.to_pil(), IMAGES / "character" / f"tap_{stage:02d}_{food:02d}_{variant}.png")
    return f"tap {stage} {food} {variant}"


def job_food(food):
    from . import foods
    frames = foods.food_frames(food)
    base = "item_bonus" if food < 1 else f"item_{food:02d}"
    _save_png(frames[0].to_pil(), IMAGES / "item" / f"{base}.png")
    _save_png(frames[1].to_pil(), IMAGES / "item" / f"{base}_2.png")
    return f"food {food}"


def job_background(name):
    from . import checks, scenes
    cv = scenes.title() if name == "title.jpg" else scenes.background(name)
    if name != "title.jpg":
        problems = checks.ground_problems(name, cv)
        if problems:
            raise SystemExit("\n".join(problems))
        problems = checks.prop_problems(name, cv)
        if problems:
            raise SystemExit("\n".join(problems))
    bare = (scenes.title(bare=True) if name == "title.jpg" else scenes.background(name, bare=True)).to_pil()
    _save_jpg(scenes.with_bleed(cv.to_pil(), name, bare), IMAGES / "background" / name)
    return name


def job_ending(name):
    from . import scenes
    _save_png(scenes.ENDINGS[name]().to_pil().convert("RGB"), IMAGES / "ending_scene" / name)
    return name


def job_postcard(stage):
    from . import scenes
    s = c.STAGES[stage]
    cv = scenes.postcard(stage, s["Background"], c.CHARACTERS[s["Character"]])
    _save_jpg(cv.to_pil(), IMAGES / "sns" / f"sns_{stage}.jpg", quality=86)
    return f"sns {stage}"


def job_misc(_):
    from . import checks, creatures, ui
    problems = checks.help_problems()
    if problems:
        raise SystemExit("\n".join(problems))
    for n, page in enumerate(c.HELP, start=1):
        _save_png(ui.help_page(n, page).to_pil(), IMAGES / "help" / f"help_{n}.png")
    for kind in ("line", "twitter", "facebook"):
        _save_png(ui.share_service(kind).to_pil(), IMAGES / "share" / f"pb_{kind}.png")
    _save_png(ui.hidden_shop_title().to_pil(), IMAGES / "hiddenshop" / "hidden_shop_title.png")
    _save_png(ui.hidden_shop_button(False).to_pil(), IMAGES / "hiddenshop" / "hidden_shop_button.png")
    _save_png(ui.hidden_shop_button(True).to_pil(), IMAGES / "hiddenshop" / "hidden_shop_button_locked.png")
    _save_png(ui.hidden_shop_close().to_pil(), IMAGES / "hiddenshop" / "close_button.png")
    for name in icon_names():
        _save_png(ui.speaker_icon(ui.ICONS[name]).to_pil(), IMAGES / "icon" / name)
    _save_png(creatures.bonus_eating_picture().to_pil(), IMAGES / "character" / "character_bonus.png")
    return "help, share, limited shop, icons"


def job_sheet(_):
    from . import packer, ui
    frames = {name: cv.to_pil() for name, cv in ui.sheet_frames().items()}
    packer.pack(frames, IMAGES)
    return "image.png / image.plist"


def job_bgm(name):
    from . import music, synth
    path = IMAGES / "Sounds" / "bgm" / name
    path.parent.mkdir(parents=True, exist_ok=True)
    # The stage loops run minutes long: 80 kbit/s keeps the pack small and the synth sound clean.
    long_form = len(music.form_of(name)) > 1
    synth.write_mp3(music.render_song(name), path, bitrate=80 if long_form else 96)
    return name


def job_se(name):
    from . import music, synth
    path = IMAGES / "Sounds" / "se" / name
    path.parent.mkdir(parents=True, exist_ok=True)
    synth.write_mp3(music.render_effect(name), path, bitrate=96)
    return name


def _clean(parts):
    for sub in OWNED:
        folder = IMAGES / sub
        if sub.startswith("Sounds") and "sounds" not in parts:
            continue
        if sub == "Lists" and "lists" not in parts:
            continue
        if not sub.startswith("Sounds") and sub != "Lists" and "pictures" not in parts:
            continue
        if folder.exists():
            shutil.rmtree(folder)
        folder.mkdir(parents=True, exist_ok=True)


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--only", choices=["lists", "pictures", "sounds", "contact"], action="append",
                    help="generate only these parts (repeatable); default: everything")
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 4)
    args = ap.parse_args(argv)
    parts = set(args.only or ["lists", "pictures", "sounds", "contact"])
    IMAGES.mkdir(parents=True, exist_ok=True)
    _clean(parts)

    if "lists" in parts:
        from . import lists
        for p in lists.write_all(IMAGES):
            print("wrote", p.relative_to(ROOT))

    jobs = []
    if "pictures" in parts:
        jobs += [(job_character, n) for n in character_numbers()]
        jobs += [(job_eating, e) for e in eating_pictures()]
        jobs += [(job_food, f) for f in food_ids() + [-1]]
        jobs += [(job_background, n) for n in background_names() + ["title.jpg"]]
        jobs += [(job_ending, n) for n in ending_pictures()]
        jobs += [(job_postcard, n) for n in sorted(c.STAGES)]
        jobs += [(job_misc, None), (job_sheet, None)]
    if "sounds" in parts:
        jobs += [(job_bgm, n) for n in bgm_names()]
        jobs += [(job_se, n) for n in se_names()]
    if jobs:
        with ProcessPoolExecutor(max_workers=args.jobs) as pool:
            futures = [pool.submit(fn, arg) for fn, arg in jobs]
            for f in futures:
                print("made", f.result())

    if "contact" in parts:
        from . import contact
        contact.make(IMAGES, DATA / "contact_sheet.png")
        print("wrote", (DATA / "contact_sheet.png").relative_to(ROOT))


if __name__ == "__main__":
    main()
