#!/usr/bin/env python3
"""Negated end phrases, on development requests (bench/trials/negation_dev.txt).

Each negated request is spoken in flite's four voices with a negation and an
end phrase after it ("... don't send it"), every phrase with every negation
once a voice; each plain request with an end phrase after it (its last word
sounds like a negation: "scroll the page down send it"). Prints, for each
build, how many negated ones end the turn (none should), how many come out
with the negation and the phrase both heard, and how many plain ones end the
turn (all should).

Usage: bench/trials/negation_trial.py FOLDER PX_LISTEN [PX_LISTEN ...] [--jobs N] [--verbose]
"""
import argparse
import concurrent.futures
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent))
from pxbench import END_PHRASES, VOICES, ends_in, px_listen, speak  # noqa: E402

NEGATIONS = ["don't", "do not", "never"]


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
    return out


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
    list(jobs.map(lambda c: speak(c[2], c[1], c[5]) if not c[5].exists() else None, all_cases))
    for px in args.px_listen:
        heard = list(jobs.map(lambda c: px_listen(px, c[5]), all_cases))
        negated = [(c, t) for c, t in zip(all_cases, heard) if c[0] == "negated"]
        plain = [(c, t) for c, t in zip(all_cases, heard) if c[0] == "plain"]
        ended = [(c, t) for c, t in negated if ends_in(t)]
        both = sum(1 for c, t in negated if t.lower().rstrip(" .!").endswith(f"{c[3]} {c[4]}"))
        missed = [(c, t) for c, t in plain if not ends_in(t)]
        print(f"{px}: negated ending the turn {len(ended)}/{len(negated)}, "
              f"negation and phrase heard {both}/{len(negated)}, "
              f"plain ending the turn {len(plain) - len(missed)}/{len(plain)}")
        for c, t in ended + (missed if args.verbose else []):
            print(f"  {c[1]}: '{c[2]}' -> '{t}'")


if __name__ == "__main__":
    main()
