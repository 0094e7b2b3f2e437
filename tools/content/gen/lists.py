"""Writes the content lists (XML property lists) of data/Images/Lists."""

import plistlib
from pathlib import Path

from . import content as c


def _write(path: Path, root: dict) -> None:
    # plistlib sorts dictionary keys, so the output is the same on every run.
    path.write_bytes(plistlib.dumps(root, fmt=plistlib.FMT_XML, sort_keys=True))


def storys() -> dict:
    root = {}
    for n, s in c.STAGES.items():
        rec = dict(s)
        rec["Small"] = float(s["Small"])
        rec["Big"] = float(s["Big"])
        rec["Items"] = [dict(i) for i in s["Items"]]
        root[str(n)] = rec
    root["Bonus"] = dict(c.BONUS, Small=float(c.BONUS["Small"]))
    return root


def narrations() -> dict:
    root = {"Opening": {"Text": c.OPENING, "Bgm": c.NARRATION_BGM_OPENING}}
    for n, text in c.EVOLUTE.items():
        root[f"Evolute_{n}"] = {"Text": text, "Bgm": c.NARRATION_BGM_EVOLUTE}
    for key, text in c.ENDING_TEXTS.items():
        root[f"Ending_{key}"] = {"Text": text, "Bgm": c.NARRATION_BGM_ENDING}
    return root


def write_all(images: Path) -> list[Path]:
    lists = images / "Lists"
    lists.mkdir(parents=True, exist_ok=True)
    files = {
        "Storys.plist": storys(),
        "Words.plist": dict(c.WORDS),
        "News.plist": {str(n): {"Texts": pages} for n, pages in c.NEWS.items()},
        "Selects.plist": {str(n): dict(s) for n, s in c.SELECTS.items()},
        "Questions.plist": {str(n): q for n, q in c.QUESTIONS.items()},
        "Endings.plist": dict(c.ENDINGS),
        "Narrations.plist": narrations(),
    }
    written = []
    for name, root in files.items():
        _write(lists / name, root)
        written.append(lists / name)
    return written
