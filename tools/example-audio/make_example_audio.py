#!/usr/bin/env python3
"""Writes the project's example audio: a short, clean electric-guitar-like riff.

Plucked-string synthesis (Karplus-Strong with a fractional-delay tuning
allpass), a filtered-noise pick attack shaped by the pick position, a light
body and pickup resonance, a few single notes, a strummed E minor chord and an
A power chord. Deterministic: the same bytes on every run (fixed seed, pure
Python arithmetic). Mono, 44100 Hz, 24-bit WAV, about 8.5 seconds.

usage: make_example_audio.py OUT.wav
"""
import math
import random
import struct
import sys
import wave

RATE = 44100
LENGTH_S = 8.5
BEAT = 0.3  # seconds per eighth note (100 bpm)


def midi_hz(note):
    return 440.0 * 2.0 ** ((note - 69) / 12.0)


def pluck(rng, note, velocity, ring_s, release_s=0.08, brightness=0.55, pick=0.13):
    """One plucked string: ring_s seconds held, then damped over release_s."""
    f = midi_hz(note)
    period = RATE / f
    n = int(period - 0.5)          # integer part of the loop delay
    frac = period - n - 0.5        # the averaging filter adds half a sample
    c = (1.0 - frac) / (1.0 + frac)  # allpass for the fraction

    # Pick attack: noise through a one-pole low-pass (brighter when harder),
    # then a comb at the pick position along the string.
    alpha = brightness * (0.6 + 0.4 * velocity)
    burst = []
    lp = 0.0
    for _ in range(n):
        lp += alpha * (rng.uniform(-1.0, 1.0) - lp)
        burst.append(lp)
    p = max(1, int(round(pick * n)))
    line = [velocity * (burst[i] - (burst[i - p] if i >= p else 0.0)) for i in range(n)]

    # Sustain: longer for low strings, as on a real neck.
    decay = 0.9965 + 0.003 * min(1.0, 110.0 / f)
    damp = 0.80
    total = int((ring_s + release_s) * RATE)
    held = int(ring_s * RATE)
    out = [0.0] * total
    idx = 0
    prev = 0.0
    ap_x = 0.0
    ap_y = 0.0
    for t in range(total):
        cur = line[idx]
        avg = 0.5 * (cur + prev)
        prev = cur
        y = c * avg + ap_x - c * ap_y  # tuning allpass
        ap_x = avg
        ap_y = y
        g = decay if t < held else damp
        line[idx] = g * y
        out[t] = cur
        idx += 1
        if idx == n:
            idx = 0
    return out


def biquad_bandpass(x, f0, q, gain):
    w = 2.0 * math.pi * f0 / RATE
    alpha = math.sin(w) / (2.0 * q)
    a0 = 1.0 + alpha
    b0, b2 = alpha / a0, -alpha / a0
    a1, a2 = -2.0 * math.cos(w) / a0, (1.0 - alpha) / a0
    y = [0.0] * len(x)
    x1 = x2 = y1 = y2 = 0.0
    for i, v in enumerate(x):
        o = b0 * v + b2 * x2 - a1 * y1 - a2 * y2
        x2, x1 = x1, v
        y2, y1 = y1, o
        y[i] = gain * o
    return y


def riff():
    """(start in eighths, MIDI notes, velocity, ring in eighths, strum spacing s)."""
    E2, G2, A2, B2, D3, E3, G3, A3, B3, E4 = 40, 43, 45, 47, 50, 52, 55, 57, 59, 64
    events = [
        (0, [E2], 0.9, 1, 0.0), (1, [E2], 0.6, 1, 0.0), (2, [G2], 0.8, 1, 0.0), (3, [A2], 0.8, 1, 0.0),
        (4, [B2], 0.85, 1, 0.0), (5, [D3], 0.8, 1, 0.0), (6, [E3], 0.9, 2, 0.0), (8, [D3], 0.7, 1, 0.0),
        (9, [B2], 0.7, 1, 0.0), (10, [A2], 0.75, 2, 0.0),
        (12, [E2, B2, E3, G3, B3, E4], 0.85, 7, 0.014),   # E minor, strummed down
        (20, [E2], 0.9, 1, 0.0), (21, [G2], 0.8, 1, 0.0), (22, [A2], 0.85, 1, 0.0), (23, [A2], 0.6, 1, 0.0),
        (24, [A2, E3, A3], 0.95, 4, 0.010),               # A5 power chord
        (28, [E2, B2, E3], 0.9, 0, 0.008),                # E5, left to ring out
    ]
    return events


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__.strip().splitlines()[-1])
    rng = random.Random(20240611)
    total = int(LENGTH_S * RATE)
    mix = [0.0] * total
    for start, notes, vel, ring, strum in riff():
        ring_s = ring * BEAT if ring > 0 else LENGTH_S - start * BEAT - 0.1
        for k, note in enumerate(notes):
            t0 = int((start * BEAT + k * strum) * RATE)
            v = vel * (1.0 - 0.04 * k)
            voice = pluck(rng, note, v, ring_s - k * strum)
            for i, s in enumerate(voice):
                if t0 + i < total:
                    mix[t0 + i] += s

    # Body and pickup: a low wood resonance and the pickup's presence peak.
    body = biquad_bandpass(mix, 105.0, 1.8, 0.35)
    pickup = biquad_bandpass(mix, 2600.0, 1.2, 0.25)
    out = [a + b + c for a, b, c in zip(mix, body, pickup)]

    # DC blocker, a short fade-out, then peak at -3 dBFS.
    x1 = y1 = 0.0
    for i, v in enumerate(out):
        y1 = v - x1 + 0.995 * y1
        x1 = v
        out[i] = y1
    fade = int(0.25 * RATE)
    for i in range(fade):
        out[total - 1 - i] *= i / fade
    peak = max(abs(v) for v in out) or 1.0
    scale = (10.0 ** (-3.0 / 20.0)) / peak * 8388607.0

    frames = bytearray()
    for v in out:
        s = int(round(v * scale))
        frames += struct.pack("<i", s)[:3]
    with wave.open(sys.argv[1], "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(3)
        w.setframerate(RATE)
        w.writeframes(bytes(frames))


if __name__ == "__main__":
    main()
