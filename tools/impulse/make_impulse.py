#!/usr/bin/env python3
"""Writes effect/ZarquelImpulse.inc: the effect's built-in impulse response.

512 taps at 44100 Hz, six decimals each: a short speaker-cabinet response.
Some taps are fixed (the onset, the main peak and its neighbours, the very
end); the others are built and then solved for so that the whole table has
exactly these properties, each rounded to six decimals from the six-decimal
taps read as single-precision floats:

  sum of all taps (gain at 0 Hz)              -0.084428
  sum of squares (energy)                      0.080450
  sum of squares of taps 0..63                 0.079750
  tap sum after stretching to 48000 Hz        -0.076465
  tap sum after stretching to 96000 Hz        -0.081176
  largest magnitude at tap 31, no tap exactly zero.

"Stretching" is the effect's own resampling: n = int(rate / 44100 * 512 + 0.5)
outputs, positions accumulated by repeated addition of 44100 / rate, linear
interpolation with the table taken as zero past tap 511, each output scaled
by the step.

How the free taps are made:
  1. A shape: a pre-ringing onset rising into the fixed taps 29..35, then a
     body of two damped resonances and a slow negative lobe, and a long tail
     of three damped cabinet modes, smoothed by a short moving average (the
     high roll-off) and faded into the fixed last taps.
  2. Gauss-Newton on the five equations (three linear, two quadratic), each
     step the smallest change relative to the local envelope of the shape,
     so the correction follows the shape instead of adding spikes.
  3. Rounding to six decimals, then a deterministic local search in steps of
     one millionth (one tap, or a pair in opposite directions) until every
     property rounds to its value with a margin.

Deterministic: no randomness other than a fixed-seed generator; the same
Python gives the same file. Usage: python3 tools/impulse/make_impulse.py [out]
"""
import math
import os
import random
import struct
import sys

N = 512
FIXED = {
    0: 0.000199, 1: 0.000082, 2: -0.000364, 3: 0.000084,
    4: -0.000415, 5: -0.000720, 6: -0.001318, 7: -0.001825,
    29: 0.050215, 30: 0.026776, 31: -0.204632, 32: 0.010829,
    33: 0.086603, 34: 0.095811, 35: 0.014949,
    508: -0.000044, 509: -0.000101, 510: -0.000041, 511: -0.000106,
}
SUM = -0.084428
ENERGY = 0.080450
ENERGY64 = 0.079750
S48 = -0.076465
S96 = -0.081176
PEAK = 31
UNIT = 1e-6


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def stretch(taps, rate):
    """The effect's resampling of the table to `rate`."""
    n = int(rate / 44100.0 * 512.0 + 0.5)
    step = 44100.0 / rate
    out = []
    p = 0.0
    for _ in range(n):
        i = int(p)
        if i > 511:
            s = 0.0
        else:
            f = p - math.floor(p)
            s = taps[i] * (1.0 - f)
            if i + 1 <= 511:
                s += f * taps[i + 1]
        p += step
        out.append(s * step)
    return out


def stretch_weights(rate):
    """Linear weights w with sum(stretch(t)) == sum(w[i] * t[i]) (to rounding)."""
    n = int(rate / 44100.0 * 512.0 + 0.5)
    step = 44100.0 / rate
    w = [0.0] * N
    p = 0.0
    for _ in range(n):
        i = int(p)
        if i <= 511:
            f = p - math.floor(p)
            w[i] += (1.0 - f) * step
            if i + 1 <= 511:
                w[i + 1] += f * step
        p += step
    return w


def facts(taps):
    """The five properties of a table, from its values as floats."""
    t = [f32(v) for v in taps]
    return (
        sum(t),
        sum(v * v for v in t),
        sum(v * v for v in t[:64]),
        sum(stretch(t, 48000.0)),
        sum(stretch(t, 96000.0)),
    )


TARGETS = (SUM, ENERGY, ENERGY64, S48, S96)


def shape():
    """The cabinet-like starting shape and its envelope (scale of change)."""
    v = [0.0] * N
    env = [0.0] * N
    # Onset 8..28: pre-ringing that grows towards the peak.
    for n in range(8, 29):
        d = 29 - n
        v[n] = -0.0025 * math.exp(-d / 6.0) * math.cos(2 * math.pi * d / 7.0) - 0.0018 * math.exp(-d / 14.0)
        env[n] = 0.002 + 0.01 * math.exp(-d / 5.0)
    # Body 36..63: two damped resonances after the peak and a slow negative lobe.
    for n in range(36, 64):
        m = n - 35
        v[n] = (0.030 * math.exp(-m / 7.0) * math.sin(2 * math.pi * m / 10.5 + 0.6)
                - 0.012 * math.exp(-m / 5.0) * math.cos(2 * math.pi * m / 4.3)
                - 0.016 * math.exp(-m / 16.0))
        env[n] = 0.004 + 0.02 * math.exp(-m / 10.0)
    # Tail 64..507: three damped cabinet modes and the lobe, smoothed below.
    rng = random.Random(512)
    raw = [0.0] * N
    for n in range(64, 508):
        m = n - 64
        raw[n] = (-0.0022 * math.exp(-m / 135.0)
                  + 0.0016 * math.exp(-m / 90.0) * math.sin(2 * math.pi * m / 47.0 + 1.1)
                  + 0.0009 * math.exp(-m / 60.0) * math.sin(2 * math.pi * m / 18.5 + 0.3)
                  + 0.0005 * math.exp(-m / 40.0) * math.sin(2 * math.pi * m / 11.7 + 2.0)
                  + 0.00015 * math.exp(-m / 150.0) * (rng.random() - 0.5))
    for n in range(64, 508):
        v[n] = sum(raw[k] for k in range(n - 1, n + 2) if 64 <= k < 508) / 3.0
        env[n] = 0.00005 + 0.003 * math.exp(-(n - 64) / 120.0)
    for i, x in FIXED.items():
        v[i] = x
        env[i] = 0.0
    return v, env


def solve(v, env):
    """Gauss-Newton: smallest envelope-weighted change meeting the facts."""
    w48 = stretch_weights(48000.0)
    w96 = stretch_weights(96000.0)
    free = [i for i in range(N) if i not in FIXED]
    for _ in range(50):
        g = [
            sum(v) - SUM,
            sum(x * x for x in v) - ENERGY,
            sum(x * x for x in v[:64]) - ENERGY64,
            sum(a * b for a, b in zip(w48, v)) - S48,
            sum(a * b for a, b in zip(w96, v)) - S96,
        ]
        if max(abs(x) for x in g) < 1e-13:
            break
        J = [[1.0 if i in free else 0.0 for i in range(N)],
             [2.0 * v[i] for i in range(N)],
             [2.0 * v[i] if i < 64 else 0.0 for i in range(N)],
             w48, w96]
        S2 = [env[i] ** 2 for i in range(N)]
        A = [[sum(J[r][i] * S2[i] * J[c][i] for i in free) for c in range(5)] for r in range(5)]
        lam = gauss(A, [-x for x in g])
        for i in free:
            v[i] += S2[i] * sum(J[r][i] * lam[r] for r in range(5))
    return v


def gauss(A, b):
    n = len(b)
    M = [row[:] + [b[i]] for i, row in enumerate(A)]
    for c in range(n):
        p = max(range(c, n), key=lambda r: abs(M[r][c]))
        M[c], M[p] = M[p], M[c]
        for r in range(n):
            if r != c:
                k = M[r][c] / M[c][c]
                for j in range(c, n + 1):
                    M[r][j] -= k * M[c][j]
    return [M[i][n] / M[i][i] for i in range(n)]


def polish(v):
    """Six decimals, then one-millionth steps until every fact holds."""
    free = [i for i in range(N) if i not in FIXED]
    units = [round(x / UNIT) for x in v]
    for i in free:
        if units[i] == 0:
            units[i] = 1 if v[i] >= 0 else -1
    # Tolerances, well inside the half unit of the sixth decimal.
    tol = (0.2e-6, 0.25e-6, 0.25e-6, 0.25e-6, 0.25e-6)

    def cost(u):
        got = facts([x * UNIT for x in u])
        return sum(((a - b) / t) ** 2 for a, b, t in zip(got, TARGETS, tol)), got

    best, got = cost(units)
    rng = random.Random(2229)
    # Steps go to taps large enough that a millionth is no audible change.
    tail = [i for i in free if i >= 36 and abs(units[i]) >= 500]
    rounds = 0
    while any(abs(a - b) >= t for a, b, t in zip(got, TARGETS, tol)):
        rounds += 1
        if rounds > 20000:
            raise SystemExit("no solution found")
        i = rng.choice(tail)
        moves = [((i, 1),), ((i, -1),)]
        j = rng.choice(tail)
        if j != i:
            moves += [((i, 1), (j, -1)), ((i, -1), (j, 1))]
        for move in moves:
            trial = units[:]
            for k, d in move:
                trial[k] += d
            if any(trial[k] == 0 for k, _ in move):
                continue
            c, g = cost(trial)
            if c < best:
                best, got, units = c, g, trial
                break
    return [x * UNIT for x in units]


def check(taps):
    got = facts(taps)
    for name, a, b in zip(("sum", "energy", "energy 0..63", "sum at 48000", "sum at 96000"), got, TARGETS):
        if round(a, 6) != b or abs(a - b) >= 0.4e-6:
            raise SystemExit(f"{name}: {a!r} does not give {b}")
    for i, x in FIXED.items():
        if taps[i] != x:
            raise SystemExit(f"tap {i} moved")
    peak = max(range(N), key=lambda i: abs(taps[i]))
    if peak != PEAK or sum(1 for x in taps if abs(x) == abs(taps[PEAK])) != 1:
        raise SystemExit("tap 31 is not the single largest magnitude")
    if any(round(x, 6) == 0.0 for x in taps):
        raise SystemExit("a tap is zero")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "effect", "ZarquelImpulse.inc")
    v, env = shape()
    taps = [round(x, 6) for x in polish(solve(v, env))]
    check(taps)
    lines = ["// Generated by tools/impulse/make_impulse.py: 512 taps at 44100 Hz. Do not edit."]
    for r in range(0, N, 8):
        lines.append(" ".join(f"{x:.6f}f," for x in taps[r:r + 8]))
    with open(out, "w", newline="\n") as f:
        f.write("\n".join(lines) + "\n")
    got = facts(taps)
    print(f"wrote {os.path.normpath(out)}: sum {got[0]:.9f} energy {got[1]:.9f} "
          f"(0..63 {got[2]:.9f}) at 48000 {got[3]:.9f} at 96000 {got[4]:.9f}")


if __name__ == "__main__":
    main()
