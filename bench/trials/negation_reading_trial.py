#!/usr/bin/env python3
"""Negated end phrases judged by the words the recogniser also held possible
before the phrase, on the development requests of negation_trial.py, through
the live decoding path (`px-live-replay --settled`), without decoding again
for each rule.

For each settled result in turn, as listening judges them, the program's
rule decides whether it ends the turn (the replay's own verdict, and the
settled rows' confidences and fits as the rule reads them); a rule tried
here may keep a result from ending the turn when the word before its phrase
had a negation among its readings ("down" heard, "don't" held possible),
so that the pause ends the turn instead. Prints, for each rule: negated
requests whose turn a phrase ended (none should), plain ones whose turn it
ended (all should).

Usage: PYTHONPATH=bench python3 bench/trials/negation_reading_trial.py FOLDER PX_LIVE_REPLAY [--jobs N]
       [--dump FILE | --from FILE] [--verbose]
"""
import argparse
import concurrent.futures
import json
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
sys.path.insert(0, str(Path(__file__).resolve().parent.parent))
from negation_trial import cases, say  # noqa: E402
from pxbench import END_NEGATIONS, in_groups  # noqa: E402

KINDS = ["negated", "plain", "more negated", "more plain"]
ONE_WORD_FIT = 1.3
CONFIDENCE = 0.15


def replay(tool, paths, jobs):
    """{path: {"settled": [(words, confidences, text, fits, readings)], "ended": bool}}"""
    def chunk(group):
        out = subprocess.run([tool, "--settled", *map(str, group)], capture_output=True, text=True).stdout
        rows = {}
        for line in out.splitlines():
            f = line.split("\t")
            if f[0] == "settled":
                readings = [[(w.rsplit(":", 1)[0], float(w.rsplit(":", 1)[1])) for w in at.split(" ") if w]
                            for at in f[8].split("|")] if len(f) > 8 and f[8] else []
                rows.setdefault(f[1], {"settled": []})["settled"].append(
                    (int(f[3]), [float(c) for c in f[4].split(",") if c], f[5],
                     [float(c) for c in f[7].split(",") if c], readings))
            else:
                rows.setdefault(f[0], {"settled": []})["ended"] = float(f[3]) >= 0
                rows[f[0]]["text"] = f[2]
        return rows
    return in_groups(chunk, paths, jobs, per_job=2)


def negation_mass(readings, words):
    """The posterior of the negations at the word before the phrase."""
    if len(readings) < words + 1:
        return 0.0
    return sum(p for w, p in readings[-words - 1] if w in END_NEGATIONS)


def heard_word(readings, words, text):
    return text.split()[-words - 1] if len(text.split()) > words else ""


def today(words, confidences, fits):
    if words == 0 or len(confidences) < words:
        return False
    if sum(confidences[-words:]) / words < CONFIDENCE:
        return False
    return not (words == 1 and fits and len(fits) == len(confidences) and fits[-1] > ONE_WORD_FIT)


def ends(row, rule):
    for words, confidences, text, fits, readings in row["settled"]:
        if today(words, confidences, fits) and not rule(negation_mass(readings, words), readings, words, text):
            return True
    return False


def rules():
    out = [("today", lambda m, r, w, t: False)]
    for t in [0.0005, 0.001, 0.002, 0.005, 0.01, 0.02, 0.05, 0.1, 0.2, 0.3]:
        out.append((f"negation reading >= {t}", lambda m, r, w, t2, t=t: m >= t))
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("folder")
    parser.add_argument("replay")
    parser.add_argument("--jobs", type=int, default=3)
    parser.add_argument("--dump")
    parser.add_argument("--from", dest="source")
    parser.add_argument("--verbose", action="store_true")
    args = parser.parse_args()
    folder = Path(args.folder)
    all_cases = cases(folder)
    if args.source:
        heard = json.load(open(args.source))
    else:
        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            list(pool.map(say, all_cases))
        heard = replay(args.replay, [str(c[5]) for c in all_cases], args.jobs)
        if args.dump:
            json.dump(heard, open(args.dump, "w"))
    print("as replayed: " + ", ".join(
        f"{kind} ending the turn {sum(1 for c in all_cases if c[0] == kind and heard[str(c[5])].get('ended'))}"
        f"/{sum(1 for c in all_cases if c[0] == kind)}" for kind in KINDS))
    for name, rule in rules():
        counts = []
        for kind in KINDS:
            ended = [c for c in all_cases if c[0] == kind and ends(heard[str(c[5])], rule)]
            counts.append(f"{kind} ending the turn {len(ended)}/{sum(1 for c in all_cases if c[0] == kind)}")
            if args.verbose and "negated" in kind:
                for c in ended:
                    print(f"  {kind} {c[1]}: '{c[2]}' -> '{heard[str(c[5])].get('text')}'")
        print(f"{name}: " + ", ".join(counts))
    if args.verbose:
        for c in all_cases:
            row = heard[str(c[5])]
            last = row["settled"][-1] if row["settled"] else None
            if last and last[0] > 0:
                print(f"{c[0]} {c[1]}: '{c[2]}' -> '{last[2]}' before: "
                      f"{heard_word(last[4], last[0], last[2])}: "
                      f"{' '.join(f'{w}:{p:.3f}' for w, p in (last[4][-last[0] - 1][:8] if len(last[4]) > last[0] else []))}")


if __name__ == "__main__":
    main()
