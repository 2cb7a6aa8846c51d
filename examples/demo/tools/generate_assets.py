#!/usr/bin/env python3
"""Makes every picture and sound of the demo game from code.

Pictures are drawn pixel by pixel and written as PNG with the standard
library only. Sounds are synthesised as 16-bit WAV and encoded to Ogg
Vorbis with oggenc (Debian package vorbis-tools). The outputs are
committed, so the demo builds and runs without this script.

    python3 examples/demo/tools/generate_assets.py

The music is built from tones below 700 Hz and every sound effect has its
own tone above 1 kHz (see TONES), so a spectrum of the game's audio output
tells which of them played.
"""

import math
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import wave
import zlib

DEMO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PROJECT = os.path.join(DEMO, "Demo.gameproj")
RATE = 22050

# Frequencies the end-to-end tests look for in the audio output.
TONES = {
    "music": [220.0, 261.63, 329.63, 440.0],
    "hit": 1760.0,
    "brick": 2349.32,
    "lose": 1174.66,
}


# --- pictures ---------------------------------------------------------------

def write_png(path, width, height, pixel):
    """pixel(x, y) -> (r, g, b, a) floats 0..1; y = 0 is the top row."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            r, g, b, a = pixel(x, y)
            rows.extend(int(max(0.0, min(1.0, c)) * 255 + 0.5) for c in (r, g, b, a))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", header))
        out.write(chunk(b"IDAT", zlib.compress(bytes(rows), 9)))
        out.write(chunk(b"IEND", b""))


def smooth(edge0, edge1, v):
    t = max(0.0, min(1.0, (v - edge0) / (edge1 - edge0)))
    return t * t * (3 - 2 * t)


def rounded_box(x, y, w, h, r):
    """Coverage of a rounded rectangle at pixel centre (x, y)."""
    px, py = x + 0.5 - w / 2, y + 0.5 - h / 2
    qx, qy = abs(px) - (w / 2 - r), abs(py) - (h / 2 - r)
    outside = math.hypot(max(qx, 0), max(qy, 0)) + min(max(qx, qy), 0) - r
    return 1 - smooth(-0.5, 0.5, outside)


def paddle(x, y):
    cover = rounded_box(x, y, 64, 12, 6)
    shade = 0.75 + 0.25 * math.cos((y - 3) / 12 * math.pi)
    return (0.55 * shade, 0.85 * shade, 1.0 * shade, cover)


def ball(x, y):
    d = math.hypot(x + 0.5 - 6, y + 0.5 - 6)
    glow = 1 - smooth(1, 5, math.hypot(x + 0.5 - 4.5, y + 0.5 - 4.5))
    return (1, 1, 0.85 + 0.15 * glow, 1 - smooth(5, 6, d))


def brick(x, y):
    # White so that a colour node can tint it; a darker bevel at the edges.
    cover = rounded_box(x, y, 40, 16, 3)
    edge = min(x, y, 39 - x, 15 - y)
    shade = 1.0 if edge >= 2 else 0.7 if (x < 2 or y < 2) else 0.55
    return (shade, shade, shade, cover)


def tile(x, y):
    # A quiet grid of dark blue squares with a lighter joint.
    base = 0.10 + 0.02 * ((x // 16 + y // 16) % 2)
    joint = 0.05 if (x % 16 == 0 or y % 16 == 0) else 0.0
    return (base * 0.5 + joint, base * 0.6 + joint, base * 1.6 + joint, 1)


def make_stars():
    rng = random.Random(7)
    stars = [(rng.uniform(0, 480), rng.uniform(0, 320), rng.uniform(0.6, 1.6), rng.uniform(0.4, 1.0))
             for _ in range(70)]
    grid = {}
    for sx, sy, radius, bright in stars:
        for gx in range(int(sx - 3), int(sx + 4)):
            for gy in range(int(sy - 3), int(sy + 4)):
                grid.setdefault((gx % 480, gy % 320), []).append((sx, sy, radius, bright))

    def pixel(x, y):
        alpha = 0.0
        for sx, sy, radius, bright in grid.get((x, y), ()):
            d = math.hypot(x + 0.5 - sx, y + 0.5 - sy)
            alpha = max(alpha, bright * (1 - smooth(radius * 0.5, radius + 0.8, d)))
        return (0.9, 0.95, 1.0, alpha)

    return pixel


def spark(x, y):
    d = math.hypot(x + 0.5 - 8, y + 0.5 - 8)
    a = max(0.0, 1 - d / 8) ** 2
    return (1, 1, 1, a)


def heart(x, y):
    u, v = (x + 0.5 - 8) / 6.5, (8 - (y + 0.5)) / 6.5 + 0.2
    inside = (u * u + v * v - 1) ** 3 - u * u * v ** 3
    return (1.0, 0.3, 0.4, 1 - smooth(-0.02, 0.02, inside))


def missing(x, y):
    on = (x // 8 + y // 8) % 2 == 0
    return (1, 0, 1, 1) if on else (0, 0, 0, 1)


def splash(x, y):
    # Portrait, as the player shows it turned by -90 degrees: a column of
    # bricks and a ball on a dark gradient.
    r, g, b = 0.04, 0.05 + 0.1 * y / 480, 0.15 + 0.2 * y / 480
    colours = [(0.95, 0.3, 0.3), (0.95, 0.65, 0.2), (0.9, 0.9, 0.3), (0.3, 0.85, 0.4), (0.3, 0.6, 0.95)]
    for i, colour in enumerate(colours):
        bx, by = 40 + i * 30, 60
        for j in range(8):
            top = by + j * 46
            if bx <= x < bx + 22 and top <= y < top + 40:
                return colour + (1,)
    d = math.hypot(x + 0.5 - 250, y + 0.5 - 240)
    cover = 1 - smooth(11, 12, d)
    return (r + (1 - r) * cover, g + (1 - g) * cover, b + (0.85 - b) * cover, 1)


PICTURES = [
    (os.path.join(DEMO, "Default.png"), 320, 480, splash),
    (os.path.join(DEMO, "image_missing.png"), 32, 32, missing),
    (os.path.join(PROJECT, "images", "paddle.png"), 64, 12, paddle),
    (os.path.join(PROJECT, "images", "ball.png"), 12, 12, ball),
    (os.path.join(PROJECT, "images", "brick.png"), 40, 16, brick),
    (os.path.join(PROJECT, "images", "tile.png"), 32, 32, tile),
    (os.path.join(PROJECT, "images", "stars.png"), 480, 320, None),
    (os.path.join(PROJECT, "images", "spark.png"), 16, 16, spark),
    (os.path.join(PROJECT, "images", "heart.png"), 16, 16, heart),
]


# --- sounds -----------------------------------------------------------------

def write_wav(path, samples):
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(b"".join(struct.pack("<h", int(max(-1, min(1, s)) * 32000)) for s in samples))


def blip(frequency, seconds, decay):
    count = int(RATE * seconds)
    attack = int(RATE * 0.003)
    return [math.sin(2 * math.pi * frequency * i / RATE) * min(1, i / attack) * math.exp(-decay * i / RATE) * 0.8
            for i in range(count)]


def music():
    # Four bars of a minor arpeggio, a 1/8-note each, looping cleanly: every
    # note is enveloped to silence before the next one starts.
    notes = [0, 1, 2, 3, 2, 1] * 2 + [0, 2, 3, 2] * 2 + [1, 2, 3, 2, 3, 2, 1, 0]
    beat = 0.25
    out = []
    for n in notes:
        f = TONES["music"][n]
        count = int(RATE * beat)
        for i in range(count):
            env = min(1, i / (RATE * 0.01)) * min(1, (count - i) / (RATE * 0.03))
            out.append(0.5 * env * (math.sin(2 * math.pi * f * i / RATE) + 0.3 * math.sin(2 * math.pi * f / 2 * i / RATE)))
    return out


SOUNDS = [
    (os.path.join(PROJECT, "sounds", "hit.ogg"), lambda: blip(TONES["hit"], 0.12, 30)),
    (os.path.join(PROJECT, "sounds", "brick.ogg"), lambda: blip(TONES["brick"], 0.18, 20)),
    (os.path.join(PROJECT, "sounds", "lose.ogg"), lambda: blip(TONES["lose"], 0.5, 6)),
    (os.path.join(PROJECT, "music", "music.ogg"), music),
]


def main():
    if shutil.which("oggenc") is None:
        sys.exit("generate_assets: oggenc is missing (apt-get install vorbis-tools)")
    for path, width, height, pixel in PICTURES:
        os.makedirs(os.path.dirname(path), exist_ok=True)
        write_png(path, width, height, pixel or make_stars())
        print("wrote", os.path.relpath(path, DEMO))
    with tempfile.TemporaryDirectory() as scratch:
        for path, synthesise in SOUNDS:
            os.makedirs(os.path.dirname(path), exist_ok=True)
            wav = os.path.join(scratch, "sound.wav")
            write_wav(wav, synthesise())
            subprocess.run(["oggenc", "--quiet", "-q", "4", "-o", path, wav], check=True)
            print("wrote", os.path.relpath(path, DEMO))


if __name__ == "__main__":
    main()
