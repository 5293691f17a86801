#!/usr/bin/env python3
"""Tries rules over the end phrase's word confidences on what the live path
settled, without decoding again: reads the JSON lines that
`bench/false_end_bench.py --dump FILE` writes and, for each rule, counts as
the bench does: a false end is a plain request or a dictation that the rule
ends, an end phrase is heard when the rule ends the turn no earlier than the
speech's last 0.3 s.

A rule is judged on each settled result in turn, the first that passes ends
the turn; a result passes when its text ends in an end phrase (as the
program's pattern finds it, negations left out) and the phrase's word
confidences (and, where the dump has them, how well they fit the sound)
pass the rule; where the dump has them, the rules that also take a phrase
found by searching the utterance's end again judge it by its score and
where it ends (the SPOTTED column of the replay of the trial build that
searched an utterance's end again, not merged; bench/trials/HISTORY.md).

With --rules NAME;NAME..., only the rules named (as printed), each with
the delay from the end of the speech to the final line (the rule's moment
plus the program's 0.4 s grace), median and largest, of the phrases heard.

Usage: python3 bench/trials/end_rule_trial.py [--rules NAMES] DUMP.jsonl...
"""
import argparse
import json
import math
import re
import statistics
import sys
from collections import defaultdict
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent.parent / "resources"))
import end_phrases  # noqa: E402


def rules():
    """(name, test over the phrase's confidences and fits) to try."""
    out = []
    for t in [0.0, 0.05, 0.1, 0.15, 0.2, 0.3, 0.5]:
        out.append((f"min >= {t:.2f}", lambda c, f, t=t: min(c) >= t))
    # A phrase of one word is what a guess most often makes of an unclear
    # end; one of several words must be guessed word by word.
    for one in [0.15, 0.3, 0.5, 0.7, 0.9]:
        for many in [0.0, 0.05, 0.1, 0.15]:
            out.append((f"one word >= {one:.2f}, several min >= {many:.2f}",
                        lambda c, f, one=one, many=many: min(c) >= (one if len(c) == 1 else many)))
    for t in [0.15, 0.3, 0.5, 0.7]:
        out.append((f"last word >= {t:.2f}", lambda c, f, t=t: c[-1] >= t))
    for t in [0.1, 0.15, 0.2, 0.3, 0.5]:
        out.append((f"surest word >= {t:.2f}", lambda c, f, t=t: max(c) >= t))
        out.append((f"mean >= {t:.2f}", lambda c, f, t=t: sum(c) / len(c) >= t))
        out.append((f"geometric mean >= {t:.2f}", lambda c, f, t=t: math.prod(c) ** (1 / len(c)) >= t))
    # A phrase of one word must also fit the sound no worse than this many
    # times the other words of its utterance (the fit the replay prints).
    for fit in [1.0, 1.1, 1.2, 1.3, 1.5]:
        out.append((f"mean >= 0.15, one word fit <= {fit:.2f}",
                    lambda c, f, fit=fit: sum(c) / len(c) >= 0.15 and (len(c) > 1 or not f or f[-1] <= fit)))
    # The same, and a settled phrase followed by one word the recogniser is
    # less sure of than `after` counts as if that word were not there (the
    # second pass adds a word after the phrase: "start now and"); "several":
    # only a phrase of several words.
    for after in [0.05, 0.1, 0.15, 0.3]:
        for several in [False, True]:
            out.append((f"mean >= 0.15, one word fit <= 1.30, one unsure word after < {after:.2f}"
                        + (" (phrases of several words)" if several else ""),
                        lambda c, f: sum(c) / len(c) >= 0.15 and (len(c) > 1 or not f or f[-1] <= 1.3),
                        (after, 2 if several else 1)))
    # Today's rule, then a phrase the recogniser found by searching the end
    # of the utterance again (the replay's SPOTTED column): at least as sure
    # as `two` (a phrase of two words) or `longer`, ending no earlier than
    # `after` seconds before the last settled word.
    today = lambda c, f: sum(c) / len(c) >= 0.15 and (len(c) > 1 or not f or f[-1] <= 1.3)
    for two in [-60, -65, -70, -72, -75, -78, -80, -82, -85, -90]:
        for longer in sorted({two, two - 5, two - 8, two - 10, two - 20}):
            for after in [0.05, 0.1, 0.15, 0.2, 0.3]:
                out.append((f"today's, spotted two words >= {two}, longer >= {longer}, after <= {after:.2f}", today,
                            (0.15, 2), (two, longer, after)))
    return out


def spotted(column, spotting):
    """Whether the SPOTTED column passes `spotting` (two, longer, after)."""
    if not spotting or not column:
        return False
    words, score, after, cut = column.split(":", 3)
    two, longer, most = spotting
    return (int(words) >= 2 and float(score) >= (two if int(words) == 2 else longer)
            and float(after) <= most and cut != "-")


def trailing(text, confidences, after):
    """How many words the end phrase has that `text` ends in once its last
    word is left out, when that word is less sure than `after` (with the
    fewest words the phrase must have); 0 if none."""
    if not after:
        return 0
    sure, fewest = after
    head = re.sub(r"\s*\S+\s*$", "", text)
    if len(confidences) < 2 or confidences[-1] >= sure or head == text:
        return 0
    phrase = end_phrases.ends_in(head)
    return len(phrase.split()) if phrase and len(phrase.split()) >= fewest else 0


def judge(row, test, after=None, spotting=None):
    """The moment the rule ends the turn, or None."""
    for seconds, words, confidences, text, _cut, *rest in row["settled"]:
        fits = rest[0] if rest and isinstance(rest[0], list) and len(rest[0]) == len(confidences) else []
        if words > 0 and len(confidences) >= words and test(confidences[-words:], fits[-words:] if fits else []):
            return seconds
        k = trailing(text, confidences, after) if words == 0 else 0
        if k and len(confidences) > k and test(confidences[-k - 1:-1], fits[-k - 1:-1] if fits else []):
            return seconds
        if words == 0 and spotted(rest[1] if len(rest) > 1 else "", spotting):
            return seconds
    return None


GRACE = 0.4


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("dumps", nargs="+")
    parser.add_argument("--rules", help="the rules to judge by, separated by ';'")
    args = parser.parse_args()
    rows = [json.loads(line) for path in args.dumps for line in open(path)]
    chosen = args.rules.split(";") if args.rules else None
    by_condition = defaultdict(list)
    for row in rows:
        by_condition[row["condition"]].append(row)
    conditions = list(by_condition)
    print("rule | " + " | ".join(f"{c}: false ends / heard" for c in conditions))
    parser_rules = rules()
    for name, test, *after in parser_rules:
        if chosen and name not in chosen:
            continue
        cells = []
        for condition in conditions:
            group = by_condition[condition]
            false_ends = heard = plain = ended = 0
            delays = []
            for row in group:
                at = judge(row, test, *after)
                if row["kind"] in ("plain", "dictation"):
                    plain += 1
                    false_ends += at is not None
                else:
                    ended += 1
                    if at is not None and at >= row["speech_end"] - 0.3:
                        heard += 1
                        delays.append(at + GRACE - row["speech_end"])
            cell = f"{false_ends}/{plain} / {heard}/{ended}" if ended else f"{false_ends}/{plain}"
            if chosen and delays:
                cell += f" ({statistics.median(delays):.2f} s, {max(delays):.2f} s)"
            cells.append(cell)
        print(f"{name} | " + " | ".join(cells))


if __name__ == "__main__":
    main()
