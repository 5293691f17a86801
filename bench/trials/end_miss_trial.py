#!/usr/bin/env python3
"""Why end phrases that were said are not heard at the end: reads the JSON
lines of `bench/false_end_bench.py --dump FILE` and sorts each ended request
whose turn the rule built in did not end at its end into one of

- not heard: no settled result ends in an end phrase, and the final text
  holds none anywhere (the recogniser wrote other words); "nothing heard"
  when it wrote no word at all;
- heard, not at the end: the final text holds one, but no settled result
  ends in it as the program reads it (words were written after it, or a
  negation before it: "don't over");
- refused, confidence: a settled result ends in one, and the mean confidence
  of its words is below the threshold;
- refused, fit: as sure as that, but a phrase of one word that fits the
  sound worse than the bound;
- too early: the rule ended the turn before the speech's last 0.3 s.

A phrase of several words followed by one word less sure than the
threshold is judged as the program does, without that word.

Usage: python3 bench/trials/end_miss_trial.py [--threshold C] [--fit F] [--verbose] DUMP.jsonl...
"""
import argparse
import json
import re
import sys
from collections import Counter, defaultdict
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent.parent / "resources"))
sys.path.insert(0, str(Path(__file__).resolve().parent))
import end_phrases  # noqa: E402
from end_rule_trial import trailing  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("dumps", nargs="+")
    parser.add_argument("--threshold", type=float, default=0.15)
    parser.add_argument("--fit", type=float, default=1.3)
    parser.add_argument("--verbose", action="store_true")
    args = parser.parse_args()
    anywhere = re.compile(r"\b(" + "|".join(end_phrases.PHRASES) + r")\b", re.IGNORECASE)
    by_condition = defaultdict(Counter)
    examples = defaultdict(list)
    for path in args.dumps:
        for line in open(path):
            row = json.loads(line)
            if row["kind"] != "ended":
                continue
            verdict, first = None, None
            for seconds, words, conf, text, _cut, *rest in row["settled"]:
                fits = rest[0] if rest and len(rest[0]) == len(conf) else []
                # A phrase of several words, then one word less sure than
                # the threshold, is judged without that word.
                k = trailing(text, conf, (args.threshold, 2)) if words == 0 else 0
                if k and len(conf) > k:
                    words, conf, fits = k, conf[:-1], fits[:-1]
                if words == 0 or len(conf) < words:
                    continue
                c = conf[-words:]
                mean = sum(c) / len(c)
                if mean < args.threshold:
                    reason = f"refused, confidence ({mean:.2f})"
                elif words == 1 and fits and fits[-1] > args.fit:
                    reason = f"refused, fit ({fits[-1]:.2f})"
                else:
                    verdict = "heard" if seconds >= row["speech_end"] - 0.3 else "too early"
                    break
                first = first or reason
            if verdict is None:
                if first:
                    verdict = first.split(" (")[0]
                elif anywhere.search(row["heard"]):
                    verdict = "heard, not at the end"
                else:
                    verdict = "not heard" if row["heard"].strip() else "nothing heard"
            by_condition[row["condition"]][verdict] += 1
            if verdict != "heard":
                examples[row["condition"]].append(
                    f"{verdict}{(' ' + first.split(' ', 2)[-1]) if first and verdict.startswith('refused') else ''}: "
                    f"{row['voice']} \"{row['line']}\" -> \"{row['heard']}\"")
    for condition, counts in by_condition.items():
        total = sum(counts.values())
        print(f"{condition} ({total} ended): " + ", ".join(f"{k} {v}" for k, v in counts.most_common()))
        if args.verbose:
            for e in sorted(examples[condition]):
                print("    " + e)


if __name__ == "__main__":
    main()
