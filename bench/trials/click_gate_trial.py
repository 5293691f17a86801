#!/usr/bin/env python3
"""An offline trial of taking isolated key clicks out before the decoder.

Not the program's code: a trial of a rule, on the command bench's kept
recordings (bench/command_bench.py --keep FOLDER). Each recording is cut
into 10 ms frames; a frame is loud when its level is 15 dB over the floor
(the quietest frame of the last 1.5 s, at least -70 dBFS). A run of at most
3 loud frames with no longer run ending within 200 ms before it or starting
within 100 ms after it is a click: it and the frame after it are turned
down to the floor. Speech has longer runs (vowels, fricatives), and a
stop consonant's release lies near one.

Usage: PYTHONPATH=bench python3 bench/trials/click_gate_trial.py PX_LISTEN --keep FOLDER
(from the source folder: the shared bench module, bench/pxbench.py, is
found through PYTHONPATH). Figures: bench/trials/HISTORY.md.

Prints, for the plain commands clean, with typing around them, over the
first draw of pink noise and 12 dB quieter: the word error rate as they
are and with clicks taken out, the commands that run on after their last
word, and how many clicks were taken out.
"""
import argparse
import array
import concurrent.futures
import math
import sys
import tempfile
import wave
from pathlib import Path

try:
    import pxbench as pb
except ModuleNotFoundError:
    sys.exit("run with the bench folder on the path: PYTHONPATH=bench python3 bench/trials/"
             "click_gate_trial.py ...")

LOUD_DB = 15.0
LONGEST_CLICK_FRAMES = 3
SPEECH_BEFORE_FRAMES = 20
SPEECH_AFTER_FRAMES = 10
FLOOR_FRAMES = 150
LOWEST_FLOOR_DB = -70.0


def take_out_clicks(samples, rate):
    """Turns isolated clicks in `samples` (an array of 16-bit samples) down,
    in place; returns how many."""
    n = rate // 100
    frames = len(samples) // n
    level = [10 * math.log10(sum(v * v for v in samples[f * n:(f + 1) * n]) / n / 32768.0 ** 2
                             + 1e-12)
             for f in range(frames)]
    floor = [max(min(level[max(0, f - FLOOR_FRAMES):f + 1]), LOWEST_FLOOR_DB) for f in range(frames)]
    loud = [level[f] > floor[f] + LOUD_DB for f in range(frames)]
    runs, f = [], 0
    while f < frames:
        if not loud[f]:
            f += 1
            continue
        end = f
        while end < frames and loud[end]:
            end += 1
        runs.append((f, end))
        f = end
    longer = [(a, b) for a, b in runs if b - a > LONGEST_CLICK_FRAMES]
    clicks = 0
    for a, b in runs:
        if b - a > LONGEST_CLICK_FRAMES:
            continue
        if any(lb > a - SPEECH_BEFORE_FRAMES and la < b + SPEECH_AFTER_FRAMES for la, lb in longer):
            continue
        clicks += 1
        for f in range(a, min(b + 1, frames)):
            gain = 10 ** ((floor[f] - level[f]) / 20)
            for i in range(f * n, (f + 1) * n):
                samples[i] = int(samples[i] * gain)
    return clicks


def gated_copy(pair):
    source, target = pair
    with wave.open(str(source)) as w:
        params = w.getparams()
        samples = array.array("h")
        samples.frombytes(w.readframes(params.nframes))
    if sys.byteorder == "big":
        samples.byteswap()
    clicks = take_out_clicks(samples, params.framerate)
    if sys.byteorder == "big":
        samples.byteswap()
    with wave.open(str(target), "wb") as w:
        w.setparams(params)
        w.writeframes(samples.tobytes())
    return clicks


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("px_listen")
    parser.add_argument("--keep", required=True, help="the command bench's --keep folder")
    args = parser.parse_args()
    keep = Path(args.keep)
    plain = [(c, p) for _, c, p in pb.plain_recordings(keep)]
    work = Path(tempfile.mkdtemp(prefix="px-click-gate-"))
    jobs = concurrent.futures.ThreadPoolExecutor(2)
    print(f"{'':<22}{'as they are':>14}{'clicks out':>14}{'run on':>10}{'clicks':>8}")
    for name, suffix in (("clean", ".wav"), ("typing around it", ".typing.wav"),
                         ("pink noise, 20 dB", ".pink20.wav"), ("12 dB quieter", ".soft12.wav")):
        cases = [(c, p.with_suffix(suffix)) for c, p in plain]
        gated = [(c, work / f"{k:03d}{suffix}") for k, (c, _) in enumerate(cases)]
        with concurrent.futures.ProcessPoolExecutor(2) as procs:
            clicks = sum(procs.map(gated_copy, [(p, g) for (_, p), (_, g) in zip(cases, gated)]))
        before = list(jobs.map(lambda a: pb.px_listen(args.px_listen, a[1]), cases))
        after = list(jobs.map(lambda a: pb.px_listen(args.px_listen, a[1]), gated))
        run_on = [sum(pb.runs_on(c, t) for (c, _), t in zip(cases, texts)) for texts in (before, after)]
        print(f"{name:<22}{pb.wer([(c, t) for (c, _), t in zip(cases, before)]):>12.1f} %"
              f"{pb.wer([(c, t) for (c, _), t in zip(cases, after)]):>12.1f} %"
              f"{run_on[0]:>5} → {run_on[1]:<2}{clicks:>8}")


if __name__ == "__main__":
    main()
