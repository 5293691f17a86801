#!/usr/bin/env python3
"""Requests to a coding agent with the names and numbers programmers say.

Synthesises the held-out requests of bench/held_out_requests.txt (never in
the domain corpus) with flite's voices kal16, slt, rms and awb, runs
`px-listen --file` (and, with --also, a second build) and
`pocketsphinx_continuous -infile` on the same recordings, and prints the
word error rates side by side:

- pocketsphinx_continuous against the spoken words ("main dot c p p");
- px-listen against the tokens the recogniser writes for them ("main dot
  cpp", the coding lexicon's spoken ways turned into their tokens), while
  its output is plain lower-case words; once px-listen writes formatted
  text (a capital letter or a digit anywhere in its output, or
  --formatted), against the written form the user
  expects ("main.cpp"): the word error rate with case folded, and the
  formatted error rate with case kept.

With --noise, each recording is also mixed over noise (1 s of it before
and after the speech) and scored again, for each condition given: "pinkN"
(pink noise N dB below the speech's level) or "babbleN" (four flite
voices reading at once, N dB below); the word error rate of each build
(written forms, case folded) and of the CLI, by condition. The noisy
recordings are kept in the --keep folder and reused, so that two builds
hear the same noise.

Usage: bench/coding_bench.py PX_LISTEN [--also PX_LISTEN] [--jobs N] [--keep FOLDER]
                              [--formatted | --tokens] [--verbose]
                              [--noise pink20,pink15,pink10,babble15,...] [--skip-cli]
"""
import argparse
import concurrent.futures
import os
import re
import sys
import tempfile
from pathlib import Path

from pxbench import babble_bed, continuous, mix_condition, px_listen, speak
from wer import edit_counts

# The lexicon's reader is the build's own (resources/lexicon/lexicon.py).
HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "resources" / "lexicon"))
from lexicon import Tokenizer, lines_beside, read_lexicon  # noqa: E402

VOICES = ["kal16", "slt", "rms", "awb"]
EDGE = "\"'.,;:!?()[]"


def requests():
    """(spoken, written) of each held-out request."""
    rows = []
    for line in (HERE / "held_out_requests.txt").read_text(encoding="utf-8").splitlines():
        if line.strip() and not line.startswith("#"):
            spoken, written = line.split("\t")
            rows.append((spoken.strip(), written.strip()))
    return rows


def for_flite(spoken):
    """Letters said one by one in capitals, so that flite names them ("A P
    I", not the article "a")."""
    words = spoken.split()
    single = [len(w) == 1 and w.isalpha() for w in words]
    return " ".join(w.upper() if single[i] and ((i > 0 and single[i - 1]) or
                                               (i + 1 < len(words) and single[i + 1])) else w
                     for i, w in enumerate(words))


def plain_words(text):
    return re.sub(r"[^a-z0-9_' ]", " ", text.lower()).split()


def written_words(text, fold):
    words = [w.strip(EDGE) for w in text.split()]
    return [w.lower() if fold else w for w in words if w]


def rate(pairs, split):
    errors = sum(sum(edit_counts(split(r), split(h))) for r, h in pairs)
    return 100.0 * errors / max(sum(len(split(r)) for r, _ in pairs), 1)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("px_listen")
    parser.add_argument("--also", help="another px-listen build, measured on the same recordings")
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--keep", help="keep the recordings in this folder (and reuse them)")
    mode = parser.add_mutually_exclusive_group()
    mode.add_argument("--formatted", action="store_true", help="score against the written forms")
    mode.add_argument("--tokens", action="store_true", help="score against the tokens")
    parser.add_argument("--verbose", action="store_true", help="print each recording's transcripts")
    parser.add_argument("--noise", default="", help="conditions of noise, comma-separated")
    parser.add_argument("--skip-cli", action="store_true", help="leave out pocketsphinx_continuous")
    args = parser.parse_args()

    tokens = Tokenizer(read_lexicon(lines_beside(args.px_listen)))
    rows = requests()
    work = Path(args.keep) if args.keep else Path(tempfile.mkdtemp(prefix="px-coding-bench-"))
    work.mkdir(parents=True, exist_ok=True)
    cases = [(voice, spoken, written, work / f"{voice}-request-{i:02d}.wav")
             for voice in VOICES for i, (spoken, written) in enumerate(rows)]
    jobs = concurrent.futures.ThreadPoolExecutor(args.jobs)
    list(jobs.map(lambda c: None if c[3].exists() else speak(for_flite(c[1]), c[0], c[3]), cases))

    builds = [("px-listen", os.path.abspath(args.px_listen))]
    if args.also:
        builds.append(("px-listen (--also)", os.path.abspath(args.also)))
    heard = {name: list(jobs.map(lambda c, px=px: px_listen(px, c[3]), cases)) for name, px in builds}
    cli = [""] * len(cases) if args.skip_cli else list(jobs.map(lambda c: continuous(c[3]), cases))

    if args.noise:
        conditions = args.noise.split(",")
        bed = babble_bed(work, [w for _, w in rows]) if any(c.startswith("babble") for c in conditions) else None
        print("Word error rate by condition (written forms, case folded; the CLI against the spoken words)")
        for condition in ["clean"] + conditions:
            if condition == "clean":
                paths = [c[3] for c in cases]
            else:
                paths = [c[3].with_suffix(f".{condition}.wav") for c in cases]
                list(jobs.map(lambda a: None if a[1].exists() else
                              mix_condition(a[0][3], condition, bed, f"{a[0][0]}-{a[0][1]}", a[1]),
                              zip(cases, paths)))
            line = f"  {condition:<9}"
            for name, px in builds:
                texts = heard[name] if condition == "clean" else list(jobs.map(lambda p, px=px: px_listen(px, p), paths))
                line += f"  {name}: {rate([(c[2], h) for c, h in zip(cases, texts)], lambda t: written_words(t, True)):5.1f} %"
            if not args.skip_cli:
                texts = cli if condition == "clean" else list(jobs.map(continuous, paths))
                line += f"  CLI: {rate([(c[1], h) for c, h in zip(cases, texts)], plain_words):5.1f} %"
            print(line, flush=True)
        print()

    print(f"Held-out coding requests: {len(rows)} requests x {len(VOICES)} voices = "
          f"{len(cases)} recordings")
    theirs = rate([(c[1], h) for c, h in zip(cases, cli)], plain_words)
    for name, texts in heard.items():
        formatted = args.formatted or (not args.tokens and any(
            re.search(r"[A-Z0-9]", t) for t in texts))
        if formatted:
            ours = rate([(c[2], h) for c, h in zip(cases, texts)], lambda t: written_words(t, True))
            fer = rate([(c[2], h) for c, h in zip(cases, texts)], lambda t: written_words(t, False))
            print(f"\n{name}: formatted output, scored against the written forms")
            print(f"  word error rate (case folded)       {ours:5.1f} %")
            print(f"  formatted error rate (case kept)    {fer:5.1f} %  ({fer - ours:+.1f} points)")
        else:
            ours = rate([(tokens(c[1]), h) for c, h in zip(cases, texts)], plain_words)
            print(f"\n{name}: tokens, scored against the lexicon's tokens of the spoken words")
            print(f"  word error rate                     {ours:5.1f} %")
        print(f"  pocketsphinx_continuous (spoken)    {theirs:5.1f} %")
        print(f"  ratio                               {ours / max(theirs, 1e-9):5.2f}")
        for voice in VOICES:
            pick = [(c, h, k) for c, h, k in zip(cases, texts, cli) if c[0] == voice]
            if formatted:
                o = rate([(c[2], h) for c, h, _ in pick], lambda t: written_words(t, True))
            else:
                o = rate([(tokens(c[1]), h) for c, h, _ in pick], plain_words)
            t = rate([(c[1], k) for c, _, k in pick], plain_words)
            print(f"    {voice:<6} {o:5.1f} % against {t:5.1f} %")
    if args.verbose:
        for i, c in enumerate(cases):
            print(f"\n{c[0]}: {c[1]}\n  expected  {tokens(c[1])} | {c[2]}")
            for name, texts in heard.items():
                print(f"  {name:<9} {texts[i]}")
            print(f"  cli       {cli[i]}")


if __name__ == "__main__":
    main()
