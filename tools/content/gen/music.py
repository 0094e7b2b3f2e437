"""The music loops and the sound effects.

Each song is a hand-written sixteen-bar melody over a chord progression, with accompaniment
patterns chosen per mood; a stage's loop builds a form of varied sections on it (see FORM).
Loops are rendered with their reverb tail folded onto the start and levelled to one loudness,
effects to another well above it, so nothing jumps out when the game switches and every effect
stands clear of the music.
"""

import re

import numpy as np

from . import synth as s

NOTE = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}
QUALITY = {"": (0, 4, 7), "m": (0, 3, 7), "7": (0, 4, 7, 10), "m7": (0, 3, 7, 10), "M7": (0, 4, 7, 11)}


def note_midi(name):
    m = re.fullmatch(r"([A-G])([#b]?)(-?\d)", name)
    pc = NOTE[m.group(1)] + (1 if m.group(2) == "#" else -1 if m.group(2) == "b" else 0)
    return 12 * (int(m.group(3)) + 1) + pc


def chord_notes(sym, octave=3):
    m = re.fullmatch(r"([A-G])([#b]?)(m7|M7|m|7)?", sym)
    pc = NOTE[m.group(1)] + (1 if m.group(2) == "#" else -1 if m.group(2) == "b" else 0)
    root = 12 * (octave + 1) + pc
    return [root + i for i in QUALITY[m.group(3) or ""]]


def melody(text):
    """"E5:2 G5:1 | D5:2 r:2" -> [(beat, beats, midi)], four beats a bar."""
    out = []
    for bar, chunk in enumerate(text.split("|")):
        beat = bar * 4.0
        for tok in chunk.split():
            name, dur = tok.split(":")
            dur = float(dur)
            if name != "r":
                out.append((beat, dur, note_midi(name)))
            beat += dur
    return out


# Loudness targets (K-weighted RMS over the loud part, dBFS): the effects sit a good 10 dB
# above the music, so a bite is never lost under a busy bar.
MUSIC_LEVEL_DB = -23.0
EFFECT_LEVEL_DB = -12.0

SONGS = {
    "bgm_beach.mp3": dict(
        bpm=96, seed=1, lead="pluck", lead_gain=0.9, arp="arp8", bass="half", drums="light", pad=0.7,
        waves=True,
        chords="F Dm Bb C F Dm Bb C Bb C Am Dm Bb C F F",
        tune="""A4:1 C5:1 D5:.5 C5:.5 A4:1 | F4:1 A4:1 G4:2 | F4:1 G4:.5 A4:.5 D5:1 C5:1 | A4:1 G4:1 C5:2 |
        A4:1 C5:1 F5:1 E5:.5 D5:.5 | C5:1 A4:1 D5:2 | D5:1 C5:1 A4:.5 G4:.5 C5:1 | A4:3 r:1 |
        D5:1 F5:1 D5:.5 C5:.5 Bb4:1 | C5:1 E5:1 D5:1 C5:1 | C5:1 A4:1 E5:1 C5:1 | D5:1.5 C5:.5 A4:2 |
        Bb4:1 D5:1 F5:1 D5:1 | C5:1 E5:.5 D5:.5 C5:1 G4:1 | A4:1 C5:1 A4:1 G4:1 | F4:2 r:2"""),
    "bgm_sea.mp3": dict(
        bpm=84, seed=2, lead="bell", lead_gain=1.0, arp="arp4", bass="half", drums="none", pad=1.0,
        bubbles=True,
        chords="D G Bm A D G Em A G A F#m Bm G A D D",
        tune="""F#5:2 A5:1 F#5:1 | G5:1 F#5:1 D5:2 | B4:1 D5:1 F#5:2 | E5:3 r:1 |
        F#5:1 A5:1 B5:1 A5:1 | G5:2 D5:2 | E5:1 G5:1 B5:1 G5:1 | A5:2 E5:2 |
        D5:1 G5:1 B5:2 | A5:1 G5:1 E5:2 | F#5:1 E5:1 C#5:2 | D5:1 F#5:1 B4:2 |
        B4:1 D5:1 G5:1 F#5:1 | E5:2 A4:2 | D5:3 r:1 | A4:2 F#5:2"""),
    "bgm_meadow.mp3": dict(
        bpm=112, seed=3, lead="flute", lead_gain=0.9, arp="off", bass="bounce", drums="pop", pad=0.5,
        chords="G C D G Em C D D G C D Em C D G G",
        tune="""B4:.5 D5:.5 G5:1 F#5:.5 E5:.5 D5:1 | E5:1 C5:1 G4:2 | A4:.5 B4:.5 C5:.5 D5:.5 F#5:1 E5:1 | D5:3 r:1 |
        E5:.5 G5:.5 B5:1 A5:.5 G5:.5 E5:1 | G5:1 E5:1 C5:2 | D5:.5 E5:.5 F#5:.5 A5:.5 G5:1 F#5:1 | A5:3 r:1 |
        G5:1 D5:1 B4:1 D5:1 | E5:1 G5:1 E5:1 C5:1 | F#5:1 A5:1 F#5:1 D5:1 | G5:1.5 F#5:.5 E5:2 |
        C5:.5 D5:.5 E5:.5 G5:.5 E5:1 C5:1 | D5:.5 E5:.5 F#5:.5 A5:.5 F#5:1 D5:1 | B4:1 D5:1 G5:2 | r:4"""),
    "bgm_warm.mp3": dict(
        bpm=100, seed=4, lead="marimba", lead_gain=1.0, arp="strum", bass="walk", drums="soft", pad=0.6,
        chords="C Am Dm G C Am F G F G Em Am Dm G C C",
        tune="""E5:1 G5:1 E5:.5 D5:.5 C5:1 | A4:1 C5:1 E5:2 | F5:1 E5:.5 D5:.5 A4:2 | B4:1 D5:1 G4:2 |
        E5:1 G5:1 C6:1 G5:1 | A5:1 G5:.5 E5:.5 C5:2 | A4:1 C5:1 F5:1 E5:1 | D5:3 r:1 |
        C5:1 F5:1 A5:1 F5:1 | G5:1 D5:1 B4:2 | E5:1 G5:1 B4:1 E5:1 | C5:1 E5:1 A4:2 |
        D5:1 F5:1 A5:1 F5:1 | G5:1 F5:.5 D5:.5 B4:2 | C5:1 E5:1 G5:1 E5:1 | C5:2 r:2"""),
    "bgm_sky.mp3": dict(
        bpm=90, seed=5, lead="flute", lead_gain=0.85, double="bell", arp="arp8", bass="half", drums="none",
        pad=1.0, wind=True,
        chords="Eb Cm Ab Bb Eb Gm Ab Bb Cm Ab Eb Bb Ab Bb Eb Eb",
        tune="""G5:2 Bb5:1 G5:1 | Eb5:1 G5:1 C5:2 | C5:1 Eb5:1 Ab5:1 G5:1 | F5:3 r:1 |
        G5:1 Bb5:1 Eb6:1 Bb5:1 | D5:1 G5:1 Bb5:2 | Ab5:1 G5:1 Eb5:1 C5:1 | D5:2 F5:2 |
        G5:1 Eb5:1 C5:2 | Ab5:1 F5:1 C5:2 | G5:1 Bb5:1 G5:1 Eb5:1 | F5:2 D5:2 |
        C5:1 Eb5:1 Ab5:2 | Bb5:1 Ab5:1 F5:2 | Eb5:3 r:1 | r:4"""),
    "bgm_moon.mp3": dict(
        bpm=76, seed=6, lead="bell", lead_gain=0.9, double="flute", arp="arp8", bass="whole", drums="none",
        pad=1.1,
        chords="Am F C G Am F G E F G C Am F G Am Am",
        tune="""E5:2 A5:1 G5:1 | F5:1 E5:1 C5:2 | E5:1 G5:1 C6:1 B5:1 | D5:3 r:1 |
        A4:1 C5:1 E5:1 A5:1 | G5:1 F5:1 E5:1 C5:1 | D5:1 E5:1 G5:1 B4:1 | G#4:2 B4:2 |
        A4:1 C5:1 F5:2 | G5:1 F5:1 D5:2 | E5:1 G5:1 C5:2 | A4:1 B4:1 C5:1 E5:1 |
        F5:2 A5:2 | G5:1 F5:1 D5:1 B4:1 | C5:1 B4:1 A4:2 | r:4"""),
    "bgm_shore.mp3": dict(
        bpm=104, seed=11, lead="bell", lead_gain=0.95, arp="strum", bass="bounce", drums="light", pad=0.6,
        waves=True,
        chords="A F#m D E A F#m D E D E C#m F#m D E A A",
        tune="""C#5:1 E5:1 A5:1 E5:1 | F#5:1.5 E5:.5 C#5:2 | D5:1 F#5:1 A5:1 F#5:1 | E5:3 r:1 |
        A4:1 C#5:1 E5:.5 F#5:.5 E5:1 | C#5:1 A4:1 F#4:2 | F#4:1 A4:1 D5:1 C#5:1 | B4:3 r:1 |
        A4:1 D5:1 F#5:1 D5:1 | E5:1 G#5:1 B5:2 | A5:1 G#5:1 E5:1 C#5:1 | F#5:2 C#5:2 |
        D5:1 F#5:1 A5:1 F#5:1 | E5:1 D5:.5 C#5:.5 B4:2 | A4:1 C#5:1 E5:1 C#5:1 | A4:2 r:2"""),
    "bgm_harbour.mp3": dict(
        bpm=78, seed=12, lead="flute", lead_gain=0.9, double="bell", arp="arp4", bass="whole", drums="none",
        pad=1.0, waves=True,
        chords="Em C G D Em C Am B7 C D G Em C D Em Em",
        tune="""B4:2 E5:1 G5:1 | E5:1 D5:1 C5:2 | B4:1 D5:1 G5:2 | F#5:3 r:1 |
        G5:2 B5:1 G5:1 | E5:1 G5:1 C5:2 | C5:1 E5:1 A5:1 G5:1 | F#5:2 D#5:2 |
        E5:1 G5:1 C6:2 | B5:1 A5:1 F#5:2 | G5:1 D5:1 B4:2 | E5:1 G5:1 B5:2 |
        A5:1 G5:1 E5:1 C5:1 | D5:1 F#5:1 A5:2 | G5:1 F#5:1 E5:2 | r:4"""),
    "bgm_wind.mp3": dict(
        bpm=108, seed=13, lead="flute", lead_gain=0.85, double="bell", arp="arp8", bass="half", drums="soft",
        pad=0.7, wind=True,
        chords="D A Bm G D A G A Bm G D A G A D D",
        tune="""F#5:.5 A5:.5 D6:1 A5:1 F#5:1 | E5:1 C#5:1 A4:2 | B4:.5 D5:.5 F#5:1 B5:1 A5:1 | G5:3 r:1 |
        A5:1 F#5:1 D5:.5 E5:.5 F#5:1 | E5:.5 F#5:.5 E5:1 C#5:2 | B4:1 D5:1 G5:1 B5:1 | A5:2 E5:2 |
        F#5:1 D5:1 B4:1 D5:1 | G5:1 B5:1 G5:1 D5:1 | A5:1 F#5:1 D5:1 F#5:1 | E5:1 C#5:1 A5:2 |
        B5:1 G5:1 D5:1 G5:1 | A5:1 E5:.5 F#5:.5 G5:1 A5:1 | F#5:1 E5:1 D5:2 | r:4"""),
    "bgm_stars.mp3": dict(
        bpm=70, seed=14, lead="bell", lead_gain=0.9, double="flute", arp="arp16", bass="whole", drums="none",
        pad=1.1,
        chords="Db Bbm Gb Ab Db Fm Gb Ab Bbm Gb Db Ab Gb Ab Db Db",
        tune="""F5:2 Ab5:1 F5:1 | Db5:1 F5:1 Bb4:2 | Bb4:1 Db5:1 Gb5:2 | F5:1 Eb5:1 C5:2 |
        Db5:1 F5:1 Ab5:1 Db6:1 | C6:1 Ab5:1 F5:2 | Gb5:1 F5:1 Eb5:1 Db5:1 | Eb5:3 r:1 |
        Db5:1 F5:1 Bb5:2 | Bb5:1 Gb5:1 Db5:2 | F5:1 Ab5:1 Db6:2 | C6:1 Bb5:.5 Ab5:.5 Eb5:2 |
        Db5:1 Gb5:1 Bb5:2 | Ab5:1 Gb5:1 Eb5:1 C5:1 | Db5:3 r:1 | r:4"""),
    "bgm_tide.mp3": dict(
        bpm=92, seed=15, lead="flute", lead_gain=0.9, double="bell", arp="arp8", bass="bounce", drums="soft",
        pad=0.8, waves=True,
        chords="Dm Bb C F Dm Bb C A Bb C Am Dm Gm C Dm Dm",
        tune="""D5:1 F5:1 A5:1 F5:1 | D5:1.5 F5:.5 Bb4:2 | C5:1 E5:1 G5:1 E5:1 | F5:3 r:1 |
        A5:1 F5:1 D5:.5 E5:.5 F5:1 | D5:1 F5:1 Bb5:2 | G5:1 E5:1 C5:1 E5:1 | C#5:2 E5:2 |
        D5:1 F5:1 Bb4:2 | C5:1 E5:1 G5:2 | A4:1 C5:1 E5:2 | F5:1 E5:1 D5:2 |
        Bb4:1 D5:1 G5:2 | E5:1 G5:1 C5:2 | D5:3 r:1 | r:4"""),
    "bgm_legend.mp3": dict(
        bpm=86, seed=16, lead="bell", lead_gain=0.95, double="flute", arp="strum", bass="walk", drums="light",
        pad=0.9, waves=True,
        chords="G D Em C G Bm C D Em C G D C D G G",
        tune="""B4:1 D5:1 G5:1 D5:1 | A4:1 D5:1 F#5:2 | G5:1 E5:1 B4:2 | C5:1 E5:1 G5:2 |
        D5:1 G5:1 B5:1 G5:1 | F#5:1 D5:1 B4:2 | E5:1 G5:1 C5:1 E5:1 | F#5:3 r:1 |
        E5:1 G5:1 B5:2 | C5:1 E5:1 G5:1 E5:1 | D5:1 G5:1 B5:1 D6:1 | A5:1 F#5:1 D5:2 |
        E5:1 G5:1 C6:2 | A5:1 F#5:1 D5:1 A4:1 | G5:3 r:1 | r:4"""),
    "bgm_bonus.mp3": dict(
        bpm=140, seed=7, lead="marimba", lead_gain=1.0, arp="strum", bass="oct8", drums="dance", pad=0.4,
        chords="C F G C C F G G Am F G C Am F G C",
        tune="""C5:.5 E5:.5 G5:.5 E5:.5 C6:1 G5:1 | A5:.5 G5:.5 F5:.5 A5:.5 C6:2 | B5:.5 A5:.5 G5:.5 D5:.5 G5:1 B5:1 | C6:1 G5:1 E5:1 r:1 |
        E5:.5 G5:.5 C6:.5 G5:.5 E5:.5 G5:.5 C6:1 | F5:.5 A5:.5 C6:.5 A5:.5 F5:1 A5:1 | G5:.5 B5:.5 D6:.5 B5:.5 G5:1 D5:1 | G5:1 A5:1 B5:1 D6:1 |
        C6:1 A5:1 E5:1 A5:1 | A5:.5 G5:.5 F5:.5 G5:.5 A5:2 | B5:.5 A5:.5 G5:.5 A5:.5 B5:1 D6:1 | C6:2 G5:2 |
        E5:.5 A5:.5 C6:.5 A5:.5 E5:1 C5:1 | F5:.5 A5:.5 C6:.5 A5:.5 F5:1 C5:1 | D5:.5 G5:.5 B5:.5 D6:.5 B5:1 G5:1 | C6:2 r:2"""),
    "bgm_opening.mp3": dict(
        narration=True,
        bpm=72, seed=8, lead="bell", lead_gain=1.0, arp="arp4", bass="whole", drums="none", pad=0.8,
        chords="F Bb C F Dm Bb C C F Am Bb F Gm C F F",
        tune="""C5:1 F5:1 A5:1 G5:1 | F5:1 D5:1 Bb4:2 | C5:1 E5:1 G5:1 E5:1 | F5:3 r:1 |
        D5:1 F5:1 A5:1 F5:1 | D5:1 Bb4:1 F5:2 | E5:1 G5:1 C6:1 Bb5:1 | A5:2 G5:2 |
        A5:1 C6:1 A5:1 F5:1 | E5:1 A5:1 C5:2 | D5:1 F5:1 Bb5:1 A5:1 | A5:2 F5:2 |
        G5:1 Bb5:1 D5:1 G5:1 | E5:1 G5:1 Bb4:1 E5:1 | F5:2 C5:2 | F4:2 r:2"""),
    "bgm_intermission.mp3": dict(
        narration=True,
        bpm=80, seed=9, lead="bell", lead_gain=0.9, arp="arp16", bass="whole", drums="none", pad=1.0,
        chords="Bb Gm Eb F Bb Gm Eb F Eb F Dm Gm Eb F Bb Bb",
        tune="""D5:2 F5:2 | G5:2 D5:2 | Eb5:1 G5:1 Bb5:2 | A5:2 F5:2 |
        F5:1 Bb5:1 D6:2 | Bb5:1 G5:1 D5:2 | G5:1 Bb5:1 Eb6:2 | C6:2 A5:2 |
        G5:2 Eb5:2 | F5:2 C5:2 | D5:1 F5:1 A5:2 | Bb5:2 G5:2 |
        G5:1 Eb5:1 Bb4:2 | C5:1 F5:1 A5:2 | Bb5:3 r:1 | r:4"""),
    "bgm_ending.mp3": dict(
        narration=True,
        bpm=70, seed=10, lead="flute", lead_gain=0.9, double="bell", arp="arp8", bass="half", drums="none",
        pad=1.0,
        chords="C G Am Em F C Dm G C G Am F F G C C",
        tune="""E5:2 G5:1 E5:1 | D5:2 B4:2 | C5:1 E5:1 A5:2 | G5:3 r:1 |
        A5:1 G5:1 F5:1 E5:1 | E5:2 C5:2 | D5:1 F5:1 A5:1 F5:1 | G5:3 r:1 |
        E5:1 G5:1 C6:2 | B5:1 A5:1 G5:2 | A5:1 G5:1 E5:2 | F5:1 E5:1 C5:2 |
        A4:1 C5:1 F5:2 | G5:1 F5:1 D5:2 | C5:3 r:1 | r:4"""),
}


def _lead(kind, freq, dur, rng):
    if kind == "pluck":
        return s.pluck(freq, dur, bright=0.7)
    if kind == "bell":
        return s.bell(freq, dur, decay=1.6)
    if kind == "marimba":
        return s.marimba(freq, dur)
    return s.flute(freq, dur, rng)


# ---------------------------------------------------------------- long forms
#
# A stage plays for many minutes, so a stage's loop is a form of sixteen-bar sections rather
# than one tune: the tune (A), a variation on it (B), a bridge on the second half of the
# progression (C), the tune an octave up with its double (A2) and a breakdown without the lead
# (D). The form is as long as it takes to pass MIN_SECONDS; a narration is heard for its 30 s
# scroll only and stays one section.

FORM = ("A", "B", "C", "A2", "D", "B", "C", "A2", "A", "D", "B", "C", "A2", "B")
MIN_SECONDS = 185.0
# A stage that takes more than a quarter of an hour to feed (by the pace of data/README's
# balance notes) gets a loop of over five minutes, so it comes round only a few times.
LONG_STAGE_MINUTES = 15.0
LONG_MIN_SECONDS = 305.0
# The lead a variation sings with, by the song's lead: another of the shipped instruments.
ANSWER = {"pluck": "marimba", "bell": "flute", "marimba": "pluck", "flute": "bell"}
LIGHTER_ARP = {"arp8": "arp4", "arp16": "arp8", "arp4": "arp8", "strum": "arp4", "off": "arp4"}
LIGHTER_DRUMS = {"dance": "light", "pop": "light", "soft": "light", "light": "light", "none": "none"}


def section_seconds(song):
    return len(song["chords"].split()) * 4 * 60.0 / song["bpm"]


def stage_minutes(stage):
    """How long a stage takes to feed at an attentive player's pace: the first minute fills
    the fifteen slots, then about 9.9 foods a minute."""
    return 1 + (stage["Exp"] / stage["Small"] - 15) / 9.9


def form_of(name):
    from . import content
    song = SONGS[name]
    if song.get("narration"):
        return ["A"]
    long_stage = any(st["Bgm"] == name and stage_minutes(st) > LONG_STAGE_MINUTES
                     for st in content.STAGES.values())
    least = LONG_MIN_SECONDS if long_stage else MIN_SECONDS
    n = 3
    while n * section_seconds(song) < least:
        n += 1
    return list(FORM[:n])


def _seam_shift(x, window, search):
    """Where, within `search` frames of its start, the loop can begin so that the 50 ms either
    side of its seam sound alike: a loop rendered in one piece begins on a loud downbeat after
    a decaying tail, and it is a circle, so it may start anywhere."""
    power = (x ** 2).mean(axis=1)
    ext = np.concatenate([power[-window:], power[: search + window]])
    c = np.concatenate([[0.0], np.cumsum(ext)])
    best, best_gap = 0, None
    for o in range(0, search, int(0.005 * s.SR)):
        before = (c[o + window] - c[o]) / window
        after = (c[o + 2 * window] - c[o + window]) / window
        gap = abs(10 * np.log10(max(before, 1e-12) / max(after, 1e-12)))
        if gap <= 1.0 and min(before, after) > 1e-6:
            return o
        if best_gap is None or gap < best_gap:
            best, best_gap = o, gap
    return best


def _pitch_classes(sym):
    return {n % 12 for n in chord_notes(sym, 3)}


def _chord_tone_near(pcs, target, lo, hi, avoid=None):
    best = None
    for m in range(lo, hi + 1):
        if m % 12 in pcs and m != avoid and (best is None or abs(m - target) < abs(best - target)):
            best = m
    return target if best is None else best


def varied_tune(notes, bars, rng):
    """The tune with its chord tones moved to neighbouring chord tones, each four-bar phrase
    keeping its last note so the cadences still land."""
    lo = min(m for _, _, m in notes)
    hi = max(m for _, _, m in notes)
    last_in_phrase = {}
    for i, (b, _, _) in enumerate(notes):
        last_in_phrase[int(b // 16)] = i
    out = []
    step = 1
    for i, (b, d, m) in enumerate(notes):
        pcs = _pitch_classes(bars[min(int(b // 4), len(bars) - 1)])
        if i != last_in_phrase[int(b // 16)] and m % 12 in pcs and rng.random() < 0.65:
            step = -step if rng.random() < 0.4 else step
            m = _chord_tone_near(pcs, m + 3 * step, lo, hi, avoid=m)
        out.append((b, d, m))
    return out


BRIDGE_RHYTHMS = ([(0, 2), (2, 1), (3, 1)], [(0, 1), (1, 1), (2, 2)], [(0, 3), (3, 1)],
                  [(0, 1.5), (1.5, 0.5), (2, 2)])


def bridge_tune(bars, rng):
    """A slower line over the bridge's chords, stepping to the nearest chord tone."""
    out = []
    m = 76
    for bar, sym in enumerate(bars):
        pcs = _pitch_classes(sym)
        rhythm = [(0, 4)] if bar == len(bars) - 1 else BRIDGE_RHYTHMS[int(rng.integers(len(BRIDGE_RHYTHMS)))]
        for b, d in rhythm:
            m = _chord_tone_near(pcs, m + int(rng.integers(-4, 5)), 67, 84, avoid=m)
            out.append((bar * 4 + b, d, m))
    return out


def _accompany(tr, song, bar0, bars, arp, bass_kind, drums, rng):
    for bar, sym in enumerate(bars):
        b0 = (bar0 + bar) * 4
        notes = chord_notes(sym, 3)
        if song["pad"]:
            tr.add(s.pad([s.midi_hz(n + 12) for n in notes], tr.dur(4), rng, cutoff=1600), b0, 0.9 * song["pad"], 0)
        root = notes[0] - 12
        pattern = {"half": [(0, 2, root), (2, 2, root)], "whole": [(0, 4, root)],
                   "bounce": [(0, 1, root), (1.5, 0.5, root + 7), (2, 1, root), (3, 1, root + 12)],
                   "walk": [(0, 1, root), (1, 1, root + 4 if notes[1] - notes[0] == 4 else root + 3), (2, 1, root + 7), (3, 1, root + 9)],
                   "oct8": [(k * 0.5, 0.45, root + (12 if k % 2 else 0)) for k in range(8)]}[bass_kind]
        for (b, d, m) in pattern:
            tr.add(s.bass(s.midi_hz(m), tr.dur(d) * 0.95), b0 + b, 0.8, 0)
        tones = [notes[0] + 12, notes[1] + 12, notes[2] + 12, notes[0] + 24, notes[2] + 12, notes[1] + 12]
        if arp in ("arp8", "arp4", "arp16"):
            step = {"arp8": 0.5, "arp4": 1.0, "arp16": 0.25}[arp]
            k = 0
            b = 0.0
            while b < 4 - 1e-6:
                m = tones[k % len(tones)] + (12 if arp == "arp16" and (k // 6) % 2 else 0)
                tr.add(s.pluck(s.midi_hz(m), tr.dur(step), bright=0.4), b0 + b, 0.32 if arp != "arp16" else 0.22,
                       -0.35 if k % 2 else 0.35)
                b += step
                k += 1
        elif arp == "off":
            for b in (1, 3):
                for j, m in enumerate(notes):
                    tr.add(s.marimba(s.midi_hz(m + 12), tr.dur(0.5)), b0 + b, 0.22, -0.3 + j * 0.3)
        elif arp == "strum":
            for b in (0.5, 1.5, 2.5, 3.5):
                for j, m in enumerate(notes):
                    tr.add(s.pluck(s.midi_hz(m + 12), tr.dur(0.4), bright=0.6), b0 + b + j * 0.02, 0.18, -0.3 + j * 0.3)
        if drums in ("light", "pop", "soft", "dance"):
            for k in range(8):
                tr.add(s.shaker(rng), b0 + k * 0.5, 0.5 if k % 2 else 0.3, 0.4)
        if drums in ("pop", "soft"):
            for b in (0, 2):
                tr.add(s.kick(), b0 + b, 0.55 if drums == "pop" else 0.4)
            for b in (1, 3):
                tr.add(s.snare(rng), b0 + b, 0.25 if drums == "pop" else 0.15, -0.1)
        if drums == "dance":
            for b in range(4):
                tr.add(s.kick(), b0 + b, 0.6)
            for b in (1, 3):
                tr.add(s.snare(rng), b0 + b, 0.4, -0.1)


def _sing(tr, song, bar0, notes, lead, gain, double, rng, shift=0):
    for (b, d, m) in notes:
        f = s.midi_hz(m + shift)
        at = bar0 * 4 + b
        tr.add(_lead(lead, f, tr.dur(d) * 0.95, rng), at, gain, 0.1)
        if double:
            tr.add(_lead(double, f * (2 if double == "bell" else 1), tr.dur(d) * 0.95, rng), at, 0.35, -0.2)


def _section(tr, song, kind, bar0, rng):
    bars = song["chords"].split()
    tune = melody(song["tune"])
    lead, gain = song["lead"], song["lead_gain"]
    if kind == "A":
        _accompany(tr, song, bar0, bars, song["arp"], song["bass"], song["drums"], rng)
        _sing(tr, song, bar0, tune, lead, gain, song.get("double"), rng)
    elif kind == "A2":
        _accompany(tr, song, bar0, bars, song["arp"], song["bass"], song["drums"], rng)
        # An octave up only while the tune stays below the shrill end.
        shift = 12 if max(m for _, _, m in tune) <= 81 else 0
        _sing(tr, song, bar0, tune, lead, gain * (0.8 if shift else 1.0), song.get("double") or "bell", rng, shift)
    elif kind == "B":
        _accompany(tr, song, bar0, bars, LIGHTER_ARP[song["arp"]], song["bass"], song["drums"], rng)
        _sing(tr, song, bar0, varied_tune(tune, bars, rng), ANSWER[lead], gain * 0.9, None, rng)
    elif kind == "C":
        half = len(bars) // 2
        bridge = bars[half:] + bars[:half]
        _accompany(tr, song, bar0, bridge, LIGHTER_ARP[song["arp"]], "whole", LIGHTER_DRUMS[song["drums"]], rng)
        _sing(tr, song, bar0, bridge_tune(bridge, rng), ANSWER[lead], gain * 0.85, None, rng)
    elif kind == "D":
        _accompany(tr, song, bar0, bars, song["arp"], song["bass"], LIGHTER_DRUMS[song["drums"]], rng)
        # The tune's first note of every bar, held on a bell: the melody's outline only.
        firsts = {}
        for (b, d, m) in tune:
            firsts.setdefault(int(b // 4), (b, d, m))
        outline = [(bar * 4, 3.5, m) for bar, (_, _, m) in sorted(firsts.items())]
        _sing(tr, song, bar0, outline, "bell", 0.45, None, rng, -12 if min(m for *_, m in outline) >= 72 else 0)


def render_song(name) -> np.ndarray:
    song = SONGS[name]
    bars = song["chords"].split()
    form = form_of(name)
    tr = s.Track(song["bpm"], len(form) * len(bars) * 4, song["seed"])
    rng = tr.rng
    for k, kind in enumerate(form):
        _section(tr, song, kind, k * len(bars), rng)
    total_bars = len(form) * len(bars)
    if song.get("waves"):
        n = tr.length
        t = np.arange(n) / s.SR
        noise = s.lowpass(rng.standard_normal(n), 700)
        period = tr.dur(8)
        swell = (0.5 - 0.5 * np.cos(2 * np.pi * t / period)) ** 2
        tr.add(noise * swell * 0.18, 0, 1.0, -0.5)
        tr.add(np.roll(noise, 5000) * np.roll(swell, n // 2) * 0.18, 0, 1.0, 0.5)
    if song.get("wind"):
        n = tr.length
        t = np.arange(n) / s.SR
        noise = s.lowpass(s.highpass(rng.standard_normal(n), 300), 1500)
        swell = 0.5 - 0.5 * np.cos(2 * np.pi * t / tr.dur(16))
        tr.add(noise * swell * 0.06, 0, 1.0, 0.3)
    if song.get("bubbles"):
        for k in range(24 * len(form)):
            b = rng.uniform(0, total_bars * 4)
            tr.add(_bubble(rng.uniform(500, 1100)), b, 0.12, rng.uniform(-0.7, 0.7))
    out = tr.render(reverb=0.35, room=1.8)
    out = s.normalize(out, MUSIC_LEVEL_DB, -1.0)
    if len(form) > 1:
        out = np.roll(out, -_seam_shift(out, int(0.05 * s.SR), int(6 * s.SR)), axis=0)
    # under -1 dBTP once decoded: the encoder's ripple adds a little
    out = s.under_true_peak(out, -2.0)
    return s.fade_edges(out, 3)


def _bubble(f0):
    t = np.arange(int(0.09 * s.SR)) / s.SR
    f = f0 * (1 + 2.5 * t / 0.09)
    ph = 2 * np.pi * np.cumsum(f) / s.SR
    return np.sin(ph) * np.exp(-t * 40) * np.minimum(1, t / 0.003)


# ---------------------------------------------------------------- effects


def _pad_to(x, dur):
    n = int(dur * s.SR)
    out = np.zeros(n)
    out[: min(n, len(x))] += x[:n]
    return out


def _place(buf, sig, at, gain=1.0):
    i = int(at * s.SR)
    n = min(len(sig), len(buf) - i)
    if n > 0:
        buf[i:i + n] += sig[:n] * gain


def _chomp(rng, f0=420, dur=0.12, noise=0.5):
    t = np.arange(int(dur * s.SR)) / s.SR
    f = f0 * np.exp(-t * 10)
    ph = 2 * np.pi * np.cumsum(f) / s.SR
    x = np.sin(ph) * np.exp(-t * 30)
    x += s.lowpass(rng.standard_normal(len(t)), 2500) * np.exp(-t * 45) * noise
    return x * np.minimum(1, t / 0.002)


def se_btn(rng):
    buf = np.zeros(int(0.16 * s.SR))
    t = np.arange(len(buf)) / s.SR
    f = 700 + 900 * (1 - np.exp(-t * 60))
    ph = 2 * np.pi * np.cumsum(f) / s.SR
    buf += np.sin(ph) * np.exp(-t * 38) * np.minimum(1, t / 0.002)
    _place(buf, s.bell(1760, 0.05, decay=30), 0.01, 0.3)
    return buf


def se_paku(rng):
    buf = np.zeros(int(0.32 * s.SR))
    _place(buf, _chomp(rng, 520, 0.1, 0.35), 0.0)
    _place(buf, _chomp(rng, 380, 0.12, 0.45), 0.11, 0.9)
    return buf


def se_puku(rng):
    buf = np.zeros(int(0.34 * s.SR))
    _place(buf, _chomp(rng, 360, 0.1, 0.3), 0.0, 0.7)
    _place(buf, _bubble(600), 0.08, 1.0)
    _place(buf, _bubble(850), 0.17, 0.8)
    return buf


def se_mogu(rng):
    buf = np.zeros(int(0.4 * s.SR))
    for k, at in enumerate((0.0, 0.13, 0.24)):
        _place(buf, _chomp(rng, 300 - k * 30, 0.11, 0.8), at, 1.0 - k * 0.15)
    return buf


def se_gabu(rng):
    buf = np.zeros(int(0.42 * s.SR))
    _place(buf, _chomp(rng, 220, 0.2, 0.9), 0.0, 1.0)
    _place(buf, s.kick(0.25), 0.0, 0.6)
    _place(buf, _chomp(rng, 260, 0.12, 0.6), 0.2, 0.7)
    return buf


def se_kira(rng):
    buf = np.zeros(int(0.7 * s.SR))
    _place(buf, _chomp(rng, 440, 0.12, 0.4), 0.0, 0.9)
    for k, m in enumerate((84, 88, 91, 96)):
        _place(buf, s.bell(s.midi_hz(m), 0.2, decay=7), 0.08 + k * 0.05, 0.5)
    return buf


def se_bonus(rng):
    buf = np.zeros(int(0.55 * s.SR))
    _place(buf, _chomp(rng, 480, 0.1, 0.4), 0.0, 0.8)
    _place(buf, s.bell(s.midi_hz(88), 0.1, ratio=2.0, index=1.0, decay=8), 0.05, 0.7)
    _place(buf, s.bell(s.midi_hz(95), 0.2, ratio=2.0, index=1.0, decay=6), 0.12, 0.7)
    return buf


def se_exp(rng):
    buf = np.zeros(int(0.75 * s.SR))
    for k, m in enumerate((72, 76, 79, 84, 88)):
        _place(buf, s.marimba(s.midi_hz(m), 0.1), k * 0.06, 0.7)
    t = np.arange(int(0.5 * s.SR)) / s.SR
    sweep = s.highpass(rng.standard_normal(len(t)), 3000) * np.sin(np.pi * t / 0.5) * 0.15
    _place(buf, sweep, 0.05)
    _place(buf, s.bell(s.midi_hz(96), 0.3, decay=6), 0.3, 0.5)
    return buf


def se_evolution(rng):
    dur = 5.0
    buf = np.zeros(int(dur * s.SR))
    t = np.arange(len(buf)) / s.SR
    # a swelling chord
    for m in (60, 64, 67, 71):
        f = s.midi_hz(m)
        buf += np.sin(2 * np.pi * f * t * (1 + 0.002 * np.sin(2 * np.pi * 4 * t))) * (t / dur) ** 1.5 * 0.12
    # rising shimmer
    noise = s.highpass(rng.standard_normal(len(buf)), 2500)
    buf += noise * (t / dur) ** 2 * 0.08
    for k in range(28):
        at = 0.15 + k * 0.16
        m = 72 + (k * 5) % 24
        _place(buf, s.bell(s.midi_hz(m), 0.2, decay=5), at, 0.25 + 0.3 * k / 28)
    fade = np.minimum(1, (dur - t) / 0.3)
    return buf * fade


def se_evolution_end(rng):
    dur = 2.8
    buf = np.zeros(int(dur * s.SR))
    for m in (72, 76, 79, 84):
        _place(buf, s.bell(s.midi_hz(m), 1.5, ratio=2.0, index=1.2, decay=1.3), 0.0, 0.4)
    for m in (60, 64, 67):
        _place(buf, s.pad([s.midi_hz(m)], 1.6, rng, cutoff=2500, attack=0.02, release=1.0), 0.0, 2.0)
    for k in range(8):
        _place(buf, s.bell(s.midi_hz(96 + (k % 3) * 3), 0.1, decay=9), 0.1 + k * 0.09, 0.3)
    return buf


EFFECTS = {
    "btn.mp3": se_btn,
    "evolution.mp3": se_evolution,
    "evolution_end.mp3": se_evolution_end,
    "se_exp_l_A.mp3": se_exp,
    "se_paku.mp3": se_paku,
    "se_puku.mp3": se_puku,
    "se_mogu.mp3": se_mogu,
    "se_gabu.mp3": se_gabu,
    "se_kira.mp3": se_kira,
    "se_bonus.mp3": se_bonus,
}


def render_effect(name) -> np.ndarray:
    rng = np.random.default_rng(sum(name.encode()))
    x = EFFECTS[name](rng)
    # a little room so the effects sit with the music
    tail = int(0.25 * s.SR)
    x = np.concatenate([x, np.zeros(tail)])
    wet = s.reverb_ir(np.stack([x, x], axis=1), 0.6, rng)[:, 0]
    x = x + wet * 0.15
    x = s.normalize(x, EFFECT_LEVEL_DB, -1.0)
    x = s.under_true_peak(x, -2.0)
    return s.fade_edges(x, 2)
