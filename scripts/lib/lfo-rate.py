#!/usr/bin/env python3
"""Rate of the amplitude modulation in a recorded WAV (16-bit PCM, as jack_rec writes it): the envelope of the
first channel in 10 ms windows, and the frequency from the rising crossings of its mean, interpolated."""
import struct
import sys
import wave


def envelope(path, window_seconds=0.01):
    with wave.open(path, "rb") as w:
        rate, channels, width = w.getframerate(), w.getnchannels(), w.getsampwidth()
        frames = w.readframes(w.getnframes())
    if width != 2:
        sys.exit(f"{path}: {8 * width}-bit samples; expected 16")
    samples = struct.unpack("<%dh" % (len(frames) // 2), frames)[::channels]
    n = max(1, int(rate * window_seconds))
    env = [max(abs(x) for x in samples[i:i + n]) / 32768.0 for i in range(0, len(samples) - n + 1, n)]
    return env, n / rate


def modulation_rate(env, step):
    # A short moving average takes the ripple of the carrier off the envelope.
    smooth = [sum(env[max(0, i - 2):i + 3]) / len(env[max(0, i - 2):i + 3]) for i in range(len(env))]
    mean = sum(smooth) / len(smooth)
    swing = max(smooth) - min(smooth)
    if swing < 1e-3:
        return None, swing
    rises, armed = [], False
    for i in range(1, len(smooth)):
        a, b = smooth[i - 1] - mean, smooth[i] - mean
        if b < -0.1 * swing:
            armed = True
        if armed and a < 0 <= b:
            rises.append((i - 1 + a / (a - b)) * step)
            armed = False
    if len(rises) < 3:
        return None, swing
    return (len(rises) - 1) / (rises[-1] - rises[0]), swing


if __name__ == "__main__":
    for path in sys.argv[1:]:
        env, step = envelope(path)
        rate, swing = modulation_rate(env, step)
        shown = "no modulation" if rate is None else f"{rate:.3f} Hz"
        print(f"{path}: {shown} (envelope swing {swing:.3f}, {len(env) * step:.1f} s)")
