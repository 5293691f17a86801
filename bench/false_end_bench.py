#!/usr/bin/env python3
"""False ends while listening: does a turn end on an end phrase nobody said?

The held-out turns of bench/held_out_turns.txt in flite's voices kal16, slt,
rms and awb, replayed through the live decoding path with `px-live-replay`
(bench/live_replay.cc; `cmake --build BUILD --target px-live-replay`), which
judges every changed transcript with the program's end-phrase rule, as
listening does. The rule is the build's: run the bench on two builds to
compare them. Conditions: clean, pink noise at 20, 15 and 10 dB SNR, and
babble (four flite voices reading other sentences at once, mixed) at 15 dB
SNR (and at 20 and 10 dB with --only babble20,babble10); each recording has 1 s of the noise before the speech and 2 s after it.

Prints for each condition:

- false ends: plain requests (no end phrase said) whose turn the rule ended;
- end phrases heard: ended requests whose turn the rule ended, not before
  the speech's last 0.3 s; and the delay from the end of the speech to the
  final line (the rule's moment plus the program's 0.4 s grace), median and
  largest, and how many within 1.5 s;
- the word error rate of the plain requests (the text the turn ends with:
  the rule's cut text where it ended the turn, else all that was heard);

and for the clean dictations (100 turns of two to five sentences joined with
0.7 s pauses, voices taken in turn): false ends.

Usage: bench/false_end_bench.py PX_LIVE_REPLAY [--keep FOLDER] [--jobs N]
                                [--only CONDITION,...] [--verbose] [--dump FILE]
--dump writes every recording's settled results (the replay's --settled
lines) as JSON lines, so that rules over them can be tried without decoding
again (bench/trials/end_rule_trial.py).
Recordings are kept in FOLDER and reused from it, so that two builds hear
the same noise.
"""
import argparse
import concurrent.futures
import json
import statistics
import subprocess
import tempfile
from pathlib import Path

from pxbench import (HERE, RATE, VOICES, babble_bed, in_groups, mix_condition, read_pcm, run, speak,
                     trim_trailing_silence, wer)

GRACE = 0.4  # the program's wait from the end of the turn to the final line
LEAD, TAIL = 1.0, 2.0
CONDITIONS = ["clean", "pink20", "pink15", "pink10", "babble20", "babble15", "babble10"]
# What a run without --only measures; babble 20 and 10 dB on request.
DEFAULT = ["clean", "pink20", "pink15", "pink10", "babble15", "dictation"]


def turns(path):
    """{section: [lines]} of a file of turns (bench/held_out_turns.txt)."""
    out, section = {"plain": [], "ended": [], "sentences": []}, None
    for line in Path(path).read_text().splitlines():
        if line.startswith("## "):
            section = line[3:].strip()
            out[section] = []
        elif line.strip() and not line.startswith("#"):
            out[section].append(line.strip())
    return out


def seconds(path):
    return float(run(["soxi", "-D", path]).stdout)


def speech_seconds(path):
    """How long the speech lasts: the recording without its quiet tail."""
    return len(trim_trailing_silence(read_pcm(path))) / 2 / RATE


def replay(tool, paths, jobs, extra=(), settled=None):
    """{path: (heard, ended_at, before, sure)} through the live path; with a
    dict `settled`, also {path: [(seconds, phrase words, confidences, text,
    cut, fits, spotted)]} of the settled results into it, spotted as the
    SPOTTED column of the replay of the trial build that searched an
    utterance's end again for end phrases (not merged:
    bench/trials/HISTORY.md); empty otherwise."""
    if settled is not None:
        extra = [*extra, "--settled"]

    def chunk(group):
        out = subprocess.run([str(tool), *extra, *map(str, group)], capture_output=True, text=True).stdout
        rows = {}
        for line in out.splitlines():
            f = line.split("\t")
            if f[0] == "settled":
                if settled is not None:
                    settled.setdefault(Path(f[1]), []).append(
                        (float(f[2]), int(f[3]), [float(c) for c in f[4].split(",") if c], f[5], f[6],
                         [float(c) for c in f[7].split(",") if c] if len(f) > 7 else [],
                         f[9] if len(f) > 9 else ""))
                continue
            rows[Path(f[0])] = (f[2], float(f[3]), f[4], float(f[5]) if len(f) > 5 else -1)
        return rows
    return in_groups(chunk, paths, jobs, per_job=4)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("tool")
    parser.add_argument("--keep", type=Path)
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--only", default=",".join(DEFAULT))
    parser.add_argument("--verbose", action="store_true")
    parser.add_argument("--turns", type=Path, default=HERE / "held_out_turns.txt",
                        help="the turns to speak (bench/trials/dev_turns.txt to develop on)")
    parser.add_argument("--tool-args", default="", help="more arguments for the replay tool")
    parser.add_argument("--dump", type=Path, help="write the settled results of every recording here")
    parser.add_argument("--sweep", action="store_true",
                        help="also print how thresholds of confidence would judge the first settled phrase")
    args = parser.parse_args()
    wanted = args.only.split(",")
    work = args.keep or Path(tempfile.mkdtemp(prefix="px-false-end-"))
    work.mkdir(parents=True, exist_ok=True)
    sets = turns(args.turns)
    extra = args.tool_args.split()
    pool = concurrent.futures.ThreadPoolExecutor(args.jobs)
    dump = args.dump.open("w") if args.dump else None

    # Clean speech, each line in each voice.
    cases = [(kind, voice, i, line, work / f"{voice}-{kind}-{i:02d}.wav")
             for kind in ("plain", "ended") for voice in VOICES for i, line in enumerate(sets[kind])]
    list(pool.map(lambda c: None if c[4].exists() else speak(c[3], c[1], c[4]), cases))
    babble = babble_bed(work, sets["sentences"] or sets["plain"]) if any(c.startswith("babble") for c in wanted) else None

    for condition in [c for c in CONDITIONS if c in wanted]:
        mixed = [(c, c[4].with_suffix(f".{condition}.wav")) for c in cases]
        list(pool.map(lambda m, n=condition: None if m[1].exists() else
                      mix_condition(m[0][4], n, babble, f"{m[0][1]}-{m[0][0]}-{m[0][2]}", m[1], LEAD, TAIL),
                      mixed))
        settled = {} if dump else None
        heard = replay(args.tool, [p for _, p in mixed], args.jobs, extra, settled)
        if dump:
            for c, p in mixed:
                dump.write(json.dumps({"condition": condition, "kind": c[0], "voice": c[1], "line": c[3],
                                       "speech_end": LEAD + speech_seconds(c[4]), "heard": heard[p][0],
                                       "settled": settled.get(p, [])}) + "\n")
            dump.flush()
        plain = [(c, heard[p]) for c, p in mixed if c[0] == "plain"]
        ended = [(c, heard[p]) for c, p in mixed if c[0] == "ended"]
        false_ends = [(c, h) for c, h in plain if h[1] >= 0]
        hits, delays = 0, []
        for c, h in ended:
            end = LEAD + speech_seconds(c[4])
            if h[1] >= end - 0.3:
                hits += 1
                delays.append(h[1] + GRACE - end)
        text = [(c[3], h[2] if h[1] >= 0 else h[0]) for c, h in plain]
        print(f"{condition}: false ends {len(false_ends)}/{len(plain)}; "
              f"end phrases heard {hits}/{len(ended)}"
              + (f", end of speech to final median {statistics.median(delays):.2f} s, "
                 f"largest {max(delays):.2f} s, within 1.5 s {sum(d <= 1.5 for d in delays)}/{len(delays)}"
                 if delays else "")
              + f"; plain WER {wer(text):.1f} %", flush=True)
        if args.sweep:
            for t in [0.0, 0.1, 0.15, 0.2, 0.25, 0.3, 0.4, 0.5, 0.7, 0.9]:
                fe = sum(1 for _, h in plain if h[3] >= t)
                hit = sum(1 for _, h in ended if h[3] >= t)
                print(f"    confidence >= {t:.2f}: settled phrases in plain {fe}/{len(plain)}, "
                      f"in ended {hit}/{len(ended)}")
        for c, h in false_ends[:8] if args.verbose else false_ends[:3]:
            print(f"    false end: {c[1]} \"{c[3]}\" -> \"{h[2]}\" at {h[1]:.2f} s (heard \"{h[0]}\")")
        if args.verbose:
            for c, h in ended:
                if h[1] < LEAD + speech_seconds(c[4]) - 0.3:
                    print(f"    missed: {c[1]} \"{c[3]}\" -> \"{h[0]}\" (ended {h[1]:.2f})")

    if "dictation" in wanted:
        sentences, dictations = sets["sentences"], []
        n = 0
        for t in range(100):
            count = 2 + t % 4
            chosen = [sentences[(n + k) % len(sentences)] for k in range(count)]
            n += count
            dictations.append((VOICES[t % len(VOICES)], chosen, work / f"dictation-{t:03d}.wav"))

        def make(d):
            voice, chosen, out = d
            if out.exists():
                return
            parts = []
            for k, s in enumerate(chosen):
                part = out.with_suffix(f".{k}.wav")
                speak(s, voice, part)
                trimmed = out.with_suffix(f".{k}.t.wav")
                run(["sox", part, trimmed, "reverse", "silence", "1", "0.05", "1%", "reverse", "pad", 0, 0.7])
                part.unlink()
                parts.append(trimmed)
            joined = out.with_suffix(".joined.wav")
            run(["sox", *parts, joined])
            run(["sox", joined, out, "pad", 0.5, TAIL])
            for p in parts + [joined]:
                p.unlink()
        list(pool.map(make, dictations))
        settled = {} if dump else None
        heard = replay(args.tool, [p for *_, p in dictations], args.jobs, extra, settled)
        if dump:
            for d in dictations:
                dump.write(json.dumps({"condition": "dictation", "kind": "dictation", "voice": d[0],
                                       "line": " ".join(d[1]), "speech_end": None, "heard": heard[d[2]][0],
                                       "settled": settled.get(d[2], [])}) + "\n")
            dump.flush()
        false_ends = [(d, heard[d[2]]) for d in dictations if heard[d[2]][1] >= 0]
        text = [(" ".join(d[1]), heard[d[2]][2] if heard[d[2]][1] >= 0 else heard[d[2]][0]) for d in dictations]
        print(f"dictation (clean, {len(dictations)} turns of 2 to 5 sentences): "
              f"false ends {len(false_ends)}/{len(dictations)}; WER {wer(text):.1f} %")
        for d, h in false_ends[:8]:
            print(f"    false end: {d[2].name} {d[0]} -> \"{h[2]}\" at {h[1]:.2f} s")


if __name__ == "__main__":
    main()
