#!/usr/bin/env python3
"""Negated end phrases, on development requests (bench/trials/negation_dev.txt).

Each negated request is spoken in flite's four voices with a negation and an
end phrase after it ("... don't send it"), every phrase with every negation
once a voice; each plain request with an end phrase after it (its last word
sounds like a negation: "scroll the page down send it"). Prints, for each
build, how many negated ones end the turn (none should), how many come out
with the negation and the phrase both heard, and how many plain ones end the
turn (all should).

The sections "more negated" and "more plain" are counted apart, in eight
voices (`MORE_VOICES`).

Usage: bench/trials/negation_trial.py FOLDER PX_LISTEN [PX_LISTEN ...] [--jobs N] [--verbose]
"""
import argparse
import concurrent.futures
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent))
from pxbench import END_PHRASES, VOICES, ends_in, px_listen, run, speak  # noqa: E402

NEGATIONS = ["don't", "do not", "never"]
# The sections "more negated" and "more plain": more ways of negating, and
# more voices, flite's own and three of them changed by sox (a lower and a
# higher pitch, a faster tempo), as other speakers would say them.
MORE_NEGATIONS = ["don't", "do not", "never", "please don't", "don't just", "do not just"]
MORE_VOICES = {"kal16": [], "slt": [], "rms": [], "awb": [], "kal": [],
               "slt-low": ["pitch", "-250"], "rms-high": ["pitch", "200"], "awb-fast": ["tempo", "1.15"]}


def dev_requests():
    sections, name = {}, None
    for line in (Path(__file__).parent / "negation_dev.txt").read_text().splitlines():
        if line.startswith("## "):
            name = line[3:].split(":")[0]
            sections[name] = []
        elif line.strip() and not line.startswith("#"):
            sections[name].append(line.strip())
    return sections


def cases(folder):
    """(kind, voice, text, negation, phrase, path) for every recording."""
    sections, out = dev_requests(), []
    for v, voice in enumerate(VOICES):
        for i, request in enumerate(sections["negated"]):
            phrase = END_PHRASES[i % len(END_PHRASES)]
            negation = NEGATIONS[(i // len(END_PHRASES) + v) % len(NEGATIONS)]
            out.append(("negated", voice, f"{request} {negation} {phrase}", negation, phrase,
                        folder / f"{voice}-neg-{i:02d}.wav"))
        for i, request in enumerate(sections["plain"]):
            phrase = END_PHRASES[(i + v) % len(END_PHRASES)]
            out.append(("plain", voice, f"{request} {phrase}", None, phrase,
                        folder / f"{voice}-plain-{i:02d}.wav"))
    for v, (voice, _) in enumerate(MORE_VOICES.items()):
        for i, request in enumerate(sections.get("more negated", [])):
            phrase = END_PHRASES[(i + v) % len(END_PHRASES)]
            negation = MORE_NEGATIONS[(i + 2 * v) % len(MORE_NEGATIONS)]
            out.append(("more negated", voice, f"{request} {negation} {phrase}", negation, phrase,
                        folder / f"{voice}-more-neg-{i:02d}.wav"))
        for i, request in enumerate(sections.get("more plain", [])):
            phrase = END_PHRASES[(i + 3 * v) % len(END_PHRASES)]
            out.append(("more plain", voice, f"{request} {phrase}", None, phrase,
                        folder / f"{voice}-more-plain-{i:02d}.wav"))
    return out


def say(case):
    """Speaks a case's text unless its recording is there."""
    voice, text, path = case[1], case[2], case[5]
    if path.exists():
        return
    base, _, _ = voice.partition("-")
    effect = MORE_VOICES.get(voice, [])
    if not effect:
        speak(text, base, path)
        return
    plain = path.with_suffix(".plain.wav")
    speak(text, base, plain)
    run(["sox", plain, path, *effect])
    plain.unlink()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("folder")
    parser.add_argument("px_listen", nargs="+")
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--verbose", action="store_true")
    args = parser.parse_args()
    folder = Path(args.folder)
    folder.mkdir(parents=True, exist_ok=True)
    jobs = concurrent.futures.ThreadPoolExecutor(args.jobs)
    all_cases = cases(folder)
    list(jobs.map(say, all_cases))
    for px in args.px_listen:
        heard = list(jobs.map(lambda c: px_listen(px, c[5]), all_cases))
        for more in ("", "more "):
            negated = [(c, t) for c, t in zip(all_cases, heard) if c[0] == more + "negated"]
            plain = [(c, t) for c, t in zip(all_cases, heard) if c[0] == more + "plain"]
            ended = [(c, t) for c, t in negated if ends_in(t)]
            both = sum(1 for c, t in negated if t.lower().rstrip(" .!").endswith(f"{c[3]} {c[4]}"))
            missed = [(c, t) for c, t in plain if not ends_in(t)]
            print(f"{px}: {more}negated ending the turn {len(ended)}/{len(negated)}, "
                  f"negation and phrase heard {both}/{len(negated)}, "
                  f"{more}plain ending the turn {len(plain) - len(missed)}/{len(plain)}")
            for c, t in ended + (missed if args.verbose else []):
                print(f"  {c[1]}: '{c[2]}' -> '{t}'")


if __name__ == "__main__":
    main()
