"""Measures the shipped sounds: length, RMS over the loud part and an approximate integrated
loudness (K-weighted, gated as LUFS is), so the music/effects balance can be checked after a
regeneration: python3 -m gen.loudness (from tools/content)."""

import subprocess
import sys
import tempfile
import wave
from pathlib import Path

import numpy as np

from . import synth as s

IMAGES = Path(__file__).resolve().parents[3] / "data" / "Images"


def decode(path):
    with tempfile.TemporaryDirectory() as tmp:
        out = Path(tmp) / "out.wav"
        subprocess.run(["lame", "--silent", "--decode", str(path), str(out)], check=True)
        with wave.open(str(out)) as w:
            ch, rate = w.getnchannels(), w.getframerate()
            pcm = np.frombuffer(w.readframes(w.getnframes()), dtype=np.int16)
    x = pcm.reshape(-1, ch).astype(np.float64) / 32768
    return x, rate


def loud_part_db(mono, rate):
    """RMS over the 50 ms blocks within 20 dB of the loudest: what a short effect and a long
    track are heard at, measured alike."""
    win = int(0.05 * rate)
    frames = len(mono) // win
    blocks = mono[: frames * win].reshape(frames, win)
    levels = np.sqrt((blocks ** 2).mean(axis=1))
    loud = levels[levels > levels.max() * 0.1]
    return 20 * np.log10(np.sqrt((loud ** 2).mean()))


def loudness(x, rate):
    """(loud-part RMS dBFS, the same K-weighted, gated K-weighted loudness in LUFS-like units)."""
    rms = loud_part_db(x.mean(axis=1), rate)
    k = s.k_weight(x)
    krms = loud_part_db(k.mean(axis=1), rate)
    blk = int(0.4 * rate)
    hop = blk // 4
    powers = [(k[i:i + blk] ** 2).mean(axis=0).sum() for i in range(0, max(1, len(k) - blk + 1), hop)]
    powers = np.array(powers) + 1e-12
    lk = -0.691 + 10 * np.log10(powers)
    gated = powers[lk > -70]
    rel = -0.691 + 10 * np.log10(gated.mean()) - 10
    gated = gated[(-0.691 + 10 * np.log10(gated)) > rel]
    return rms, krms, -0.691 + 10 * np.log10(gated.mean())


def main(argv=None):
    rows = []
    for sub in ("bgm", "se"):
        for path in sorted((IMAGES / "Sounds" / sub).glob("*.mp3")):
            x, rate = decode(path)
            rms, krms, lufs = loudness(x, rate)
            rows.append((sub, path.name, len(x) / rate, rms, krms, lufs, path.stat().st_size))
    for sub, name, secs, rms, krms, lufs, size in rows:
        print(f"{sub:3} {name:24} {secs:6.1f} s  rms {rms:6.1f} dB  K-rms {krms:6.1f} dB  "
              f"{lufs:6.1f} LUFS  {size / 1024:6.0f} KiB")
    music = [r[4] for r in rows if r[0] == "bgm"]
    se = [r[4] for r in rows if r[0] == "se"]
    print(f"K-rms: music {min(music):.1f}..{max(music):.1f} dB, effects {min(se):.1f}..{max(se):.1f} dB; "
          f"effects above the loudest music by {min(se) - max(music):.1f}..{max(se) - max(music):.1f} dB")
    print(f"sounds {sum(r[6] for r in rows) / 1e6:.2f} MB")


if __name__ == "__main__":
    main(sys.argv[1:])
