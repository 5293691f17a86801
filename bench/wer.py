#!/usr/bin/env python3
"""Word error rate of transcripts against reference transcriptions.

Both files hold one utterance a line, its id in parentheses at the end:

    <s> he was not an ill disposed young man </s> (sense_and_sensibility_01_austen_64kb-0880)
    he was not an illness those young man (sense_and_sensibility_01_austen_64kb-0880)

Sentence markers (<s>, </s>, <sil>) are dropped and words compared in lower
case. A number written in digits ("10", "3.1", "50%") is read as the words
said for it ("ten", "three point one", "fifty percent"), so a transcript that
writes numbers as users read them is scored on what was heard. Several reference files may be given; a hypothesis id with no reference
is an error. Prints one line per utterance with --verbose, then the total:

    WER 23.81% (15 errors / 63 words: 9 sub, 2 del, 4 ins) over 5 utterances

Usage: wer.py HYPOTHESES REFERENCE [REFERENCE ...] [--verbose]
"""

import re
import sys

MARKERS = {"<s>", "</s>", "<sil>"}
LINE = re.compile(r"^(.*?)\s*\(([^()]*)\)\s*$")


ONES = ("zero one two three four five six seven eight nine ten eleven twelve thirteen fourteen "
        "fifteen sixteen seventeen eighteen nineteen").split()
TENS = "- - twenty thirty forty fifty sixty seventy eighty ninety".split()
NUMBER = re.compile(r"^(\d+)(?:\.(\d+))?(%?)$")


def number_words(n):
    """A whole number in words: 112 "one hundred twelve"."""
    if n < 20:
        return ONES[n]
    if n < 100:
        return TENS[n // 10] + ("" if n % 10 == 0 else " " + ONES[n % 10])
    for scale, name in ((10 ** 9, "billion"), (10 ** 6, "million"), (1000, "thousand"), (100, "hundred")):
        if n >= scale:
            head, rest = divmod(n, scale)
            return number_words(head) + " " + name + ("" if rest == 0 else " " + number_words(rest))
    raise AssertionError(n)


def spoken(word):
    """The words said for `word`: itself, or a number's words."""
    match = NUMBER.match(word)
    if not match or len(match.group(1)) > 12:
        return [word]
    said = number_words(int(match.group(1))).split()
    if match.group(2):
        said += ["point"] + [ONES[int(d)] for d in match.group(2)]
    if match.group(3):
        said.append("percent")
    return said


def read_utterances(path):
    utterances = {}
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            if not line.strip():
                continue
            match = LINE.match(line)
            if not match:
                sys.exit(f"{path}:{number}: no utterance id in parentheses at the end of the line")
            words = [s for w in match.group(1).lower().split() if w not in MARKERS for s in spoken(w)]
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
