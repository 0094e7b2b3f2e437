"""Packs named pictures into one sprite sheet and writes the frame list the sprite-frame cache
reads (image.plist beside image.png).

The list is a dictionary with "frames" (frame name -> "frame" "{{x,y},{w,h}}" in pixels from
the sheet's top-left, "offset" "{0,0}", "rotated" false, "sourceSize" "{w,h}") and "metadata"
("format" 2, "textureFileName", "size" "{W,H}"). Frames are never rotated or trimmed.
"""

import plistlib
from pathlib import Path

from PIL import Image

PAD = 2


class _MaxRects:
    """Maximal-rectangles packing with the best-short-side-fit rule."""

    def __init__(self, w, h):
        self.w, self.h = w, h
        self.free = [(0, 0, w, h)]

    def insert(self, w, h):
        best = None
        for (fx, fy, fw, fh) in self.free:
            if w <= fw and h <= fh:
                short = min(fw - w, fh - h)
                long_ = max(fw - w, fh - h)
                key = (short, long_, fy, fx)
                if best is None or key < best[0]:
                    best = (key, fx, fy)
        if best is None:
            return None
        _, x, y = best
        self._split(x, y, w, h)
        return x, y

    def _split(self, x, y, w, h):
        out = []
        for (fx, fy, fw, fh) in self.free:
            if x >= fx + fw or x + w <= fx or y >= fy + fh or y + h <= fy:
                out.append((fx, fy, fw, fh))
                continue
            if x > fx:
                out.append((fx, fy, x - fx, fh))
            if x + w < fx + fw:
                out.append((x + w, fy, fx + fw - x - w, fh))
            if y > fy:
                out.append((fx, fy, fw, y - fy))
            if y + h < fy + fh:
                out.append((fx, y + h, fw, fy + fh - y - h))
        pruned = []
        for i, a in enumerate(out):
            contained = False
            for j, b in enumerate(out):
                if i != j and a[0] >= b[0] and a[1] >= b[1] and a[0] + a[2] <= b[0] + b[2] and a[1] + a[3] <= b[1] + b[3]:
                    if a != b or i > j:
                        contained = True
                        break
            if not contained:
                pruned.append(a)
        self.free = pruned


def _pack(sizes, w, h):
    mr = _MaxRects(w, h)
    places = {}
    for name, (iw, ih) in sizes:
        pos = mr.insert(iw + PAD * 2, ih + PAD * 2)
        if pos is None:
            return None
        places[name] = (pos[0] + PAD, pos[1] + PAD)
    return places


def pack(images: dict[str, Image.Image], out_dir: Path, texture="image.png", plist="image.plist"):
    # Biggest first, ties broken by name, so the layout is the same on every run.
    order = sorted(images.items(), key=lambda kv: (-kv[1].width * kv[1].height, kv[0]))
    sizes = [(name, img.size) for name, img in order]
    # A power-of-two sheet when the frames fit one; otherwise 2048 wide and only as high as
    # needed (in steps of 64), which every renderer we target accepts.
    candidates = [(1024, 1024), (2048, 1024)] + [(2048, h) for h in range(1088, 4097, 64)]
    for (w, h) in candidates:
        places = _pack(sizes, w, h)
        if places is not None:
            break
    else:
        raise RuntimeError("the sheet does not fit in 2048 x 4096")
    sheet = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    frames = {}
    for name, img in order:
        x, y = places[name]
        sheet.alpha_composite(img.convert("RGBA"), (x, y))
        frames[name] = {
            "frame": f"{{{{{x},{y}}},{{{img.width},{img.height}}}}}",
            "offset": "{0,0}",
            "rotated": False,
            "sourceSize": f"{{{img.width},{img.height}}}",
        }
    root = {"frames": frames,
            "metadata": {"format": 2, "textureFileName": texture, "size": f"{{{w},{h}}}"}}
    sheet.save(out_dir / texture, optimize=True)
    (out_dir / plist).write_bytes(plistlib.dumps(root, fmt=plistlib.FMT_XML, sort_keys=True))
    return sheet, frames
