#!/usr/bin/env python3
"""Trial: do a workspace's names crowd out ordinary speech? The spoken texts
of the transcript step's development table (bench/format_dev.tsv, not the
held-out requests) in two of flite's voices, through px-listen --file
without the option and through each given build with --workspace DIR; the
word error rate of each against the words said (digits read as words).

  PYTHONPATH=bench python3 bench/trials/names_crowding_trial.py PX_LISTEN WORKSPACE [PX_LISTEN_VARIANT ...] --keep FOLDER

With --table FILE, the spoken texts of FILE (its first column) instead:
bench/trials/crowding_dev.txt holds requests to a coding agent that name
nothing of this repository. With --names, the requests of bench/trials/names_dev.tsv instead (names of
this repository: run with the repository as WORKSPACE), and how many of
their names each run writes exactly; --names with --table FILE, the requests
of FILE (bench/trials/names_subtree_dev.tsv: run with a work tree of this
repository's workspace/ and transcript/ folders alone as WORKSPACE).
"""
import argparse
import subprocess
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

from names_bench import final_text, said_words
from pxbench import VOICES, speak, words
from wer import edit_counts

HERE = Path(__file__).resolve().parent.parent


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("px")
    parser.add_argument("workspace")
    parser.add_argument("variants", nargs="*")
    parser.add_argument("--keep", required=True)
    parser.add_argument("--jobs", type=int, default=3)
    parser.add_argument("--verbose", action="store_true")
    parser.add_argument("--names", action="store_true")
    parser.add_argument("--table", help="spoken texts to read in place of format_dev.tsv")
    parser.add_argument("--every-voice", action="store_true",
                        help="each text in each of flite's four voices (else kal16 and rms in turn)")
    args = parser.parse_args()
    keep = Path(args.keep)
    keep.mkdir(parents=True, exist_ok=True)
    table = Path(args.table) if args.table else HERE / ("trials/names_dev.tsv" if args.names else "format_dev.tsv")
    # Each table's recordings under a name of their own, so that one --keep
    # folder serves them all.
    prefix = table.stem if args.table else ("names" if args.names else "dev")
    rows = [line.split("\t") for line in table.read_text().splitlines()
            if line.strip() and not line.startswith("#")]
    texts = [row[0] for row in rows]
    recs = []
    for i, text in enumerate(texts):
        for voice in VOICES if args.every_voice else [["kal16", "rms"][i % 2]]:
            wav = keep / (f"{prefix}-{i:03d}-{voice}.wav" if args.every_voice else f"{prefix}-{i:03d}.wav")
            if not wav.exists():
                speak(text, voice, wav)
            recs.append((text, wav, i))
    runs = [(args.px, [])] + [(v, ["--workspace", args.workspace]) for v in [args.px, *args.variants]]
    jobs = [(r, k) for r in range(len(runs)) for k in range(len(recs))]
    with ThreadPoolExecutor(args.jobs) as pool:
        out = dict(zip(jobs, pool.map(lambda j: final_text(runs[j[0]][0], recs[j[1]][1], runs[j[0]][1]), jobs)))
    total = sum(len(words(t)) for t, _, _ in recs)
    if args.names:
        said = sum(len(rows[i][1].split()) for _, _, i in recs)
        for r, (px, extra) in enumerate(runs):
            exact = sum(name in out[(r, k)].split() for k, (_, _, i) in enumerate(recs) for name in rows[i][1].split())
            print(f"{Path(px).name} {' '.join(extra) or '(no workspace)'}: {exact} of {said} names exactly")
            if args.verbose and r > 0:
                for k, (t, _, _) in enumerate(recs):
                    print(f"   {t}\n      {out[(r, k)]}")
        return
    for r, (px, extra) in enumerate(runs):
        errors = sum(sum(edit_counts(words(t), said_words(out[(r, k)]))) for k, (t, _, _) in enumerate(recs))
        print(f"{Path(px).name} {' '.join(extra) or '(no workspace)'}: {100.0 * errors / total:.1f} %")
        if args.verbose and r > 0:
            for k, (t, _, _) in enumerate(recs):
                if out[(r, k)] != out[(0, k)]:
                    print(f"   {t}\n      without: {out[(0, k)]}\n      with:    {out[(r, k)]}")


if __name__ == "__main__":
    main()
