#!/usr/bin/env python3
"""Finds the tones in a recording (signed 16-bit little-endian mono) and
prints one line per tone: its start and length in seconds and its pitch in
Hz. A tone is a run of samples above a level, broken by no gap of 4 ms or
more; its pitch is the number of half-cycles between its first and last
crossing of the middle, counted with a small hysteresis so that ringing
around an edge is not counted, over the time between those two crossings.

usage: tone_bursts.py RECORDING RATE
"""
import array
import sys

LEVEL = 1500          # what counts as sound (full scale 32767)
HYSTERESIS = 800      # a crossing goes from below -H to above +H or back
GAP_S = 0.004


def bursts(samples, rate):
    gap = int(GAP_S * rate)
    start = last = None
    for i, s in enumerate(samples):
        if abs(s) >= LEVEL:
            if start is None:
                start = i
            elif i - last > gap:
                yield start, last
                start = i
            last = i
    if start is not None:
        yield start, last


def pitch(samples, rate, first, last):
    state = 0
    crossings = []
    for i in range(first, last + 1):
        s = samples[i]
        if s > HYSTERESIS and state <= 0:
            if state < 0:
                crossings.append(i)
            state = 1
        elif s < -HYSTERESIS and state >= 0:
            if state > 0:
                crossings.append(i)
            state = -1
    if len(crossings) < 3:
        return 0.0
    return (len(crossings) - 1) / 2 / ((crossings[-1] - crossings[0]) / rate)


def main():
    path, rate = sys.argv[1], int(sys.argv[2])
    samples = array.array("h")
    with open(path, "rb") as f:
        samples.frombytes(f.read())
    if sys.byteorder != "little":
        samples.byteswap()
    for first, last in bursts(samples, rate):
        length = (last - first + 1) / rate
        print(f"{first / rate:.4f} {length:.4f} {pitch(samples, rate, first, last):.1f}")


if __name__ == "__main__":
    main()
