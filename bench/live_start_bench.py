#!/usr/bin/env python3
"""The start of listening in a noisy room, through the live decoding path.

Steady noise whose first moments are quieter than the rest (a fade-in, or
the last of an earlier sound), as a live stream can begin: does the
recogniser hear a word in it? And commands that start with the audio, as
when the user speaks at once: are they still heard?

Replays recordings with `px-live-replay` (bench/live_replay.cc; build it
with `cmake --build BUILD --target px-live-replay`), a fresh decoder for
each, once for each setting given.

- openings: pink and white noise at -40 to -30 dBFS RMS, 8 s, each starting
  at another point of the noise, led by 17.5 ms of quieter noise (12 dB
  down), by 10 to 90 ms of digital silence, or by nothing; counts the
  recordings in which a word is heard (goal: none);
- with --keep FOLDER of bench/command_bench.py: the word error rate of its
  clean commands and of every draw of its 20 dB SNR ones, and the end
  phrases heard at the end.

Usage: bench/live_start_bench.py PX_LIVE_REPLAY [--keep FOLDER] [SETTING ...]
  SETTING: "own" (the program's, the default), "raw" (no suppressor) or
  "learn=SECONDS" (the suppressor hears that much of the opening first)
"""
import argparse
import concurrent.futures
import subprocess
import tempfile
from pathlib import Path

from pxbench import ended_recordings, ends_in, pink_suffix, plain_recordings, rms_db, run, wer, wer_by_draw


def sox(*args):
    run(["sox", *args])


def openings(folder):
    """The noise recordings, as paths."""
    out = []
    for kind in ["pink", "white"]:
        base = folder / f"{kind}.wav"
        sox("-R", "-n", "-r", 16000, "-c", 1, "-b", 16, base, "synth", 17, f"{kind}noise", "vol", 0.5)
        for level in [-30, -35, -40]:
            leveled = folder / f"{kind}{level}.wav"
            sox(base, leveled, "gain", level - rms_db(base))
            for i in range(12):
                body = folder / "body.wav"
                sox(leveled, body, "trim", round(i * 0.061, 3), 8)
                lead = folder / "lead.wav"
                if i % 3 == 0:
                    sox(leveled, lead, "trim", 9, 0.0175, "gain", -12)
                elif i % 3 == 1:
                    sox("-n", "-r", 16000, "-c", 1, "-b", 16, lead, "trim", 0, 0.01 * (i % 9 + 1))
                path = folder / f"{kind}{level}-{i:02d}.wav"
                if i % 3 == 2:
                    body.rename(path)
                else:
                    sox(lead, body, path)
                out.append(path)
    return out


def replay(tool, setting, paths):
    """What the live path heard in each recording."""
    def one(path):
        named = {"own": [], "raw": ["--raw"]}
        flags = named[setting] if setting in named else ["--learn", setting.partition("=")[2]]
        out = subprocess.run([tool, *flags, str(path)], capture_output=True, text=True).stdout
        fields = out.rstrip("\n").split("\t")
        return fields[2] if len(fields) >= 3 else ""
    with concurrent.futures.ThreadPoolExecutor(2) as jobs:
        return list(jobs.map(one, paths))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("tool")
    parser.add_argument("--keep", type=Path)
    parser.add_argument("settings", nargs="*", default=["own"])
    args = parser.parse_intermixed_args()
    with tempfile.TemporaryDirectory() as tmp:
        noise = openings(Path(tmp))
        for setting in args.settings:
            name = setting
            heard = replay(args.tool, setting, noise)
            words = [f"{p.name}: {h}" for p, h in zip(noise, heard) if h]
            print(f"{name}: words in {len(words)} of {len(noise)} noise openings")
            for w in words[:5]:
                print("   ", w)
            if not args.keep:
                continue
            plain = [(c, p) for _, c, p in plain_recordings(args.keep)]
            text = replay(args.tool, setting, [p for _, p in plain])
            print(f"    commands, clean: WER {wer(list(zip([c for c, _ in plain], text))):.1f} %")
            # Every draw of noise the folder holds (bench/command_bench.py --draws).
            draws = 0
            while plain[0][1].with_suffix(pink_suffix(draws)).exists():
                draws += 1
            noisy = [(d, c, p.with_suffix(pink_suffix(d))) for d in range(draws) for c, p in plain]
            if noisy:
                text = replay(args.tool, setting, [p for *_, p in noisy])
                print("    commands, pink noise, 20 dB SNR: WER "
                      + wer_by_draw([(d, c, t) for (d, c, _), t in zip(noisy, text)]))
            ended = [(ph, p) for _, ph, _, p in ended_recordings(args.keep)]
            text = replay(args.tool, setting, [p for _, p in ended])
            hits = sum(1 for (ph, _), t in zip(ended, text) if ends_in(t) == ph)
            print(f"    end phrases heard at the end: {hits}/{len(ended)}")


if __name__ == "__main__":
    main()
