#!/usr/bin/env python3
"""Word error rate of transcripts against reference transcriptions.

Both files hold one utterance a line, its id in parentheses at the end:

    <s> he was not an ill disposed young man </s> (sense_and_sensibility_01_austen_64kb-0880)
    he was not an illness those young man (sense_and_sensibility_01_austen_64kb-0880)

Sentence markers (<s>, </s>, <sil>) are dropped and words compared in lower
case. Several reference files may be given; a hypothesis id with no reference
is an error. Prints one line per utterance with --verbose, then the total:

    WER 23.81% (15 errors / 63 words: 9 sub, 2 del, 4 ins) over 5 utterances

Usage: wer.py HYPOTHESES REFERENCE [REFERENCE ...] [--verbose]
"""

import re
import sys

MARKERS = {"<s>", "</s>", "<sil>"}
LINE = re.compile(r"^(.*?)\s*\(([^()]*)\)\s*$")


def read_utterances(path):
    utterances = {}
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            if not line.strip():
                continue
            match = LINE.match(line)
            if not match:
                sys.exit(f"{path}:{number}: no utterance id in parentheses at the end of the line")
            words = [w for w in match.group(1).lower().split() if w not in MARKERS]
            utterances[match.group(2).strip()] = words
    return utterances


def edit_counts(reference, hypothesis):
    """(substitutions, deletions, insertions) of a minimum edit alignment."""
    # Each cell holds (total, sub, del, ins); ties prefer fewer total edits, then substitutions.
    previous = [(j, 0, 0, j) for j in range(len(hypothesis) + 1)]
    for i in range(1, len(reference) + 1):
        current = [(i, 0, i, 0)]
        for j in range(1, len(hypothesis) + 1):
            if reference[i - 1] == hypothesis[j - 1]:
                best = previous[j - 1]
            else:
                t, s, d, n = previous[j - 1]
                best = (t + 1, s + 1, d, n)
            t, s, d, n = previous[j]
            best = min(best, (t + 1, s, d + 1, n))
            t, s, d, n = current[j - 1]
            best = min(best, (t + 1, s, d, n + 1))
            current.append(best)
        previous = current
    _, s, d, n = previous[-1]
    return s, d, n


def main(argv):
    verbose = "--verbose" in argv
    paths = [a for a in argv if a != "--verbose"]
    if len(paths) < 2:
        sys.exit(__doc__.strip().splitlines()[-1])
    hypotheses = read_utterances(paths[0])
    references = {}
    for path in paths[1:]:
        references.update(read_utterances(path))
    if not hypotheses:
        sys.exit(f"{paths[0]}: no utterances")

    totals = [0, 0, 0, 0]  # words, sub, del, ins
    for utterance, hypothesis in hypotheses.items():
        if utterance not in references:
            sys.exit(f"{paths[0]}: no reference for utterance {utterance!r}")
        reference = references[utterance]
        s, d, n = edit_counts(reference, hypothesis)
        for k, v in enumerate((len(reference), s, d, n)):
            totals[k] += v
        if verbose:
            rate = 100.0 * (s + d + n) / max(len(reference), 1)
            print(f"{utterance}: {rate:.1f}% ({s} sub, {d} del, {n} ins of {len(reference)})")
    words, s, d, n = totals
    errors = s + d + n
    print(f"WER {100.0 * errors / max(words, 1):.2f}% ({errors} errors / {words} words: "
          f"{s} sub, {d} del, {n} ins) over {len(hypotheses)} utterances")


if __name__ == "__main__":
    main(sys.argv[1:])
