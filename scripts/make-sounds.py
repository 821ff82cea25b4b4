#!/usr/bin/env python3
"""Writes the five short wave files of sounds/ (sine tones, 16-bit mono, 22050 Hz)."""
import math, os, struct, sys, wave

RATE = 22050
SOUNDS = {  # file: list of (frequency Hz, seconds)
    "notify.wav": [(880, 0.12), (1320, 0.18)],
    "chimes.wav": [(1047, 0.1), (1319, 0.1), (1568, 0.2)],
    "ding.wav": [(1760, 0.35)],
    "ir_begin.wav": [(660, 0.1), (990, 0.15)],
    "ir_end.wav": [(990, 0.1), (660, 0.15)],
}

def tone(freq, secs):
    n = int(RATE * secs)
    for i in range(n):
        fade = min(1.0, i / 200, (n - i) / 400)
        yield int(12000 * fade * math.sin(2 * math.pi * freq * i / RATE))

def main(folder):
    os.makedirs(folder, exist_ok=True)
    for name, notes in SOUNDS.items():
        with wave.open(os.path.join(folder, name), "wb") as w:
            w.setnchannels(1); w.setsampwidth(2); w.setframerate(RATE)
            w.writeframes(b"".join(struct.pack("<h", s) for f, d in notes for s in tone(f, d)))

if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "sounds"))
