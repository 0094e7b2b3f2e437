"""A small synthesiser: instruments, a convolution reverb, seamless loops, loudness matching and
MP3 encoding through Debian's lame.

Music is rendered as note events onto a stereo buffer. A loop is rendered with its reverb tail
and the tail is folded back onto the start, so the end of the file flows into its beginning.
"""

import subprocess
import tempfile
import wave
from pathlib import Path

import numpy as np

SR = 44100


def midi_hz(m):
    return 440.0 * 2 ** ((m - 69) / 12)


def _t(dur):
    return np.arange(int(dur * SR)) / SR


def env_adsr(n, a, d, s, r, hold=None):
    """Attack, decay, sustain level and release in seconds over n samples."""
    e = np.zeros(n)
    A, D, R = int(a * SR), int(d * SR), int(r * SR)
    H = n - R if hold is None else int(hold * SR)
    H = max(H, A + 1)
    i = np.arange(n)
    e = np.where(i < A, i / max(A, 1), 0.0)
    dec = (i >= A) & (i < A + D)
    e = np.where(dec, 1 - (1 - s) * (i - A) / max(D, 1), e)
    e = np.where((i >= A + D) & (i < H), s, e)
    rel = i >= H
    e = np.where(rel, s * np.clip(1 - (i - H) / max(R, 1), 0, 1), e)
    return e


def lowpass(x, cutoff):
    """A gentle one-pole low-pass, done in the frequency domain (no sample loop)."""
    n = len(x)
    f = np.fft.rfftfreq(n, 1 / SR)
    h = 1 / np.sqrt(1 + (f / cutoff) ** 2)
    return np.fft.irfft(np.fft.rfft(x) * h, n)


def highpass(x, cutoff):
    n = len(x)
    f = np.fft.rfftfreq(n, 1 / SR)
    f[0] = 1e-6
    h = 1 / np.sqrt(1 + (cutoff / f) ** 2)
    return np.fft.irfft(np.fft.rfft(x) * h, n)


# ---------------------------------------------------------------- instruments (mono, float)


def pluck(freq, dur, bright=0.5):
    t = _t(dur + 0.6)
    x = np.zeros_like(t)
    for k, amp in ((1, 1.0), (2, 0.45 * bright + 0.1), (3, 0.25 * bright), (4, 0.12 * bright), (5, 0.06 * bright)):
        x += amp * np.sin(2 * np.pi * freq * k * t) * np.exp(-t * (3.0 + k * 1.6))
    x *= np.minimum(1, t / 0.003)
    return x * 0.5


def bell(freq, dur, ratio=3.5, index=2.0, decay=2.2):
    t = _t(dur + 1.2)
    mod = index * np.exp(-t * 3) * np.sin(2 * np.pi * freq * ratio * t)
    x = np.sin(2 * np.pi * freq * t + mod) * np.exp(-t * decay)
    x += 0.2 * np.sin(2 * np.pi * freq * 2 * t) * np.exp(-t * decay * 1.5)
    x *= np.minimum(1, t / 0.002)
    return x * 0.35


def marimba(freq, dur):
    t = _t(dur + 0.4)
    x = np.sin(2 * np.pi * freq * t) * np.exp(-t * 6)
    x += 0.3 * np.sin(2 * np.pi * freq * 4 * t) * np.exp(-t * 14)
    x += 0.1 * np.sin(2 * np.pi * freq * 10 * t) * np.exp(-t * 30)
    x *= np.minimum(1, t / 0.002)
    return x * 0.5


def flute(freq, dur, rng=None):
    t = _t(dur + 0.25)
    vib = 1 + 0.004 * np.sin(2 * np.pi * 5.2 * t) * np.minimum(1, t / 0.4)
    ph = 2 * np.pi * freq * np.cumsum(vib) / SR
    x = np.sin(ph) + 0.18 * np.sin(2 * ph) + 0.06 * np.sin(3 * ph)
    if rng is not None:
        noise = lowpass(rng.standard_normal(len(t)), 3000) * 0.03
        x += noise
    e = env_adsr(len(t), 0.06, 0.1, 0.85, 0.2, hold=dur)
    return x * e * 0.32


def pad(freqs, dur, rng, cutoff=1800, attack=0.6, release=0.8):
    t = _t(dur + release)
    x = np.zeros_like(t)
    for f in freqs:
        for det in (-0.09, 0.0, 0.11):
            ff = f * 2 ** (det / 12)
            ph = rng.uniform(0, 1)
            saw = 2 * ((ff * t + ph) % 1.0) - 1
            x += saw
    x = lowpass(x, cutoff)
    e = env_adsr(len(t), attack, 0.3, 0.85, release, hold=dur)
    return x * e * (0.12 / max(1, len(freqs)))


def bass(freq, dur):
    t = _t(dur + 0.15)
    x = np.sin(2 * np.pi * freq * t) + 0.25 * np.sin(2 * np.pi * 2 * freq * t)
    e = env_adsr(len(t), 0.005, 0.25, 0.5, 0.12, hold=dur)
    return x * e * 0.45


def kick(dur=0.35):
    t = _t(dur)
    f = 50 + 90 * np.exp(-t * 30)
    ph = 2 * np.pi * np.cumsum(f) / SR
    return np.sin(ph) * np.exp(-t * 9) * 0.8


def shaker(rng, dur=0.08):
    t = _t(dur)
    x = highpass(rng.standard_normal(len(t)), 5000)
    return x * np.exp(-t * 50) * 0.18


def snare(rng, dur=0.2):
    t = _t(dur)
    x = highpass(rng.standard_normal(len(t)), 1500) * np.exp(-t * 22) * 0.35
    x += np.sin(2 * np.pi * 190 * t) * np.exp(-t * 30) * 0.3
    return x


# ---------------------------------------------------------------- mixing


class Track:
    """A stereo buffer for one loop; notes are placed by beat."""

    def __init__(self, bpm, beats, seed, tail=2.5):
        self.bpm = bpm
        self.beat = 60.0 / bpm
        self.length = int(round(beats * self.beat * SR))
        self.buf = np.zeros((self.length + int(tail * SR) + SR, 2))
        self.rng = np.random.default_rng(seed)

    def add(self, sig, beat, gain=1.0, pan=0.0):
        start = int(round(beat * self.beat * SR))
        n = min(len(sig), len(self.buf) - start)
        if n <= 0:
            return
        l = np.cos((pan + 1) * np.pi / 4) * 1.4142
        r = np.sin((pan + 1) * np.pi / 4) * 1.4142
        self.buf[start:start + n, 0] += sig[:n] * gain * l
        self.buf[start:start + n, 1] += sig[:n] * gain * r

    def dur(self, beats):
        return beats * self.beat

    def render(self, reverb=0.25, room=1.6):
        wet = reverb_ir(self.buf, room, self.rng) if reverb > 0 else 0
        mix = self.buf + wet * reverb
        out = mix[:self.length].copy()
        tail = mix[self.length:]
        k = min(len(tail), self.length)
        out[:k] += tail[:k]
        return out


def reverb_ir(x, room, rng):
    """Convolution with a decaying stereo noise tail: a soft hall."""
    n = int(room * SR)
    t = np.arange(n) / SR
    irs = []
    for ch in range(2):
        ir = rng.standard_normal(n) * np.exp(-t * (6.9 / room))
        ir = lowpass(ir, 5000)
        ir[: int(0.012 * SR)] = 0
        irs.append(ir / np.sqrt(np.sum(ir ** 2)))
    out = np.zeros_like(x)
    m = len(x) + n
    size = 1 << (m - 1).bit_length()
    for ch in range(2):
        X = np.fft.rfft(x[:, ch], size)
        Y = X * np.fft.rfft(irs[ch], size)
        out[:, ch] = np.fft.irfft(Y, size)[: len(x)]
    return out


def k_weight(x):
    """The two K-weighting stages of loudness metering as magnitude responses: a +4 dB shelf
    above ~1.5 kHz and a high-pass near 38 Hz. Levels measured through it follow what the ear
    hears, so a bright click and a warm pad set to one level sound alike."""
    n = len(x)
    f = np.fft.rfftfreq(n, 1 / SR)
    f[0] = 1e-6
    h = (1 + (10 ** (4 / 20) - 1) / (1 + (1500 / f) ** 2)) / np.sqrt(1 + (38 / f) ** 4)
    if x.ndim == 1:
        return np.fft.irfft(np.fft.rfft(x) * h, n)
    return np.fft.irfft(np.fft.rfft(x, axis=0) * h[:, None], n, axis=0)


def normalize(x, rms_db, peak_db=-1.0):
    """Scales to the target K-weighted RMS (over the sound's loud part) and keeps peaks below
    peak_db with a soft knee."""
    weighted = k_weight(x)
    mono = weighted if x.ndim == 1 else weighted.mean(axis=1)
    win = int(0.05 * SR)
    frames = len(mono) // win
    if frames >= 1:
        blocks = mono[: frames * win].reshape(frames, win)
        levels = np.sqrt((blocks ** 2).mean(axis=1))
        loud = levels[levels > levels.max() * 0.1]
        rms = np.sqrt((loud ** 2).mean()) if len(loud) else levels.max()
    else:
        rms = np.sqrt((mono ** 2).mean())
    y = x * (10 ** (rms_db / 20) / max(rms, 1e-9))
    limit = 10 ** (peak_db / 20)
    knee = limit * 0.8
    a = np.abs(y)
    over = a > knee
    y = np.where(over, np.sign(y) * (knee + (limit - knee) * np.tanh((a - knee) / (limit - knee))), y)
    return y


def true_peak(x, oversample=4, taps=16):
    """The highest level between samples as well as on them (a windowed-sinc interpolation at
    `oversample` points a sample), looked for only next to the loudest samples."""
    frames = x if x.ndim == 2 else x[:, None]
    a = np.abs(frames).max(axis=1)
    peak = float(a.max()) if len(a) else 0.0
    idx = np.nonzero(a >= peak * 0.7)[0]
    if not len(idx):
        return peak
    k = np.arange(-taps + 1, taps + 1)
    pos = np.clip(idx[:, None] + k[None, :], 0, len(frames) - 1)
    for j in range(1, oversample):
        frac = j / oversample
        d = k - frac
        kernel = np.sinc(d) * (0.5 + 0.5 * np.cos(np.pi * d / taps))
        for ch in range(frames.shape[1]):
            v = np.abs(frames[pos, ch] @ kernel)
            peak = max(peak, float(v.max()))
    return peak


def under_true_peak(x, ceiling_db):
    """Turned down as far as its true peak needs to stay under ceiling_db (dBTP)."""
    tp = true_peak(x)
    limit = 10 ** (ceiling_db / 20)
    return x * (limit / tp) if tp > limit else x


def fade_edges(x, ms=4):
    n = int(ms / 1000 * SR)
    ramp = np.linspace(0, 1, n)
    if x.ndim == 1:
        x[:n] *= ramp
        x[-n:] *= ramp[::-1]
    else:
        x[:n] *= ramp[:, None]
        x[-n:] *= ramp[::-1, None]
    return x


def write_mp3(x, path: Path, bitrate=96):
    x = np.clip(x, -1, 1)
    pcm = (x * 32767).astype(np.int16)
    channels = 1 if pcm.ndim == 1 else 2
    with tempfile.TemporaryDirectory() as tmp:
        wav = Path(tmp) / "in.wav"
        with wave.open(str(wav), "wb") as w:
            w.setnchannels(channels)
            w.setsampwidth(2)
            w.setframerate(SR)
            w.writeframes(pcm.tobytes())
        mode = "m" if channels == 1 else "j"
        subprocess.run(["lame", "--silent", "-q", "2", "-b", str(bitrate), "-m", mode,
                        "--resample", "44.1", str(wav), str(path)], check=True)


def rms_db(x):
    return 20 * np.log10(max(np.sqrt((x ** 2).mean()), 1e-9))
