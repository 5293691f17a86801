#!/usr/bin/env python3
"""Writes the training text of the punctuation model: dictated turns of one
to four sentences with their punctuation as events between the words.

A word is written as the recogniser writes it (lower case, numbers as
words); a comma is the token ,COMMA and the end of a sentence, full stop or
question mark alike, the token .PERIOD (which of the two ends a sentence is
decided from its wording, not by the model). The sentences come from
punctuation.txt, whose {slots} are filled from slots.txt as the domain
corpus's are, and whose {request} is a request of the domain corpus (the
file the build generated, without its lines that end in an end phrase). Some
turns end in an end phrase, as "..., over." or "... Over.". Drawn at random
with a fixed seed: the output is the same on every run.

Usage: punctuated.py --corpus DOMAIN_CORPUS --out TEXT [--lexicon LINES] [--turns N] [--seed N]
"""
import argparse
import random
import re
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
sys.path.insert(0, str(HERE.parent / "lexicon"))
from generate import PHRASES, Filler, read_lines, read_slots  # noqa: E402
from lexicon import LexiconError, read_lexicon  # noqa: E402

EVENTS = {",": ",COMMA", ".": ".PERIOD", "?": ".PERIOD"}
# How many sentences a turn has: one to four, most two or three.
SENTENCES = [1, 2, 2, 3, 3, 4]
END_PHRASE_SHARE = 0.15


def tokens(text):
    """The words and events of punctuated `text`."""
    out = []
    for word in text.split():
        mark = ""
        while word and word[-1] in EVENTS:
            mark, word = word[-1], word[:-1]
        if word:
            out.append(word)
        if mark and out and out[-1] not in EVENTS.values():
            out.append(EVENTS[mark])
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--corpus", required=True, help="the domain corpus the build generated")
    parser.add_argument("--out", required=True)
    parser.add_argument("--lexicon", help="the coding lexicon, whose tokens fill {term_KIND}")
    parser.add_argument("--templates", default=HERE / "punctuation.txt")
    parser.add_argument("--slots", default=HERE / "slots.txt")
    parser.add_argument("--turns", type=int, default=40000)
    parser.add_argument("--seed", type=int, default=11)
    args = parser.parse_args()

    ends = list(PHRASES)

    def ends_in_phrase(line):
        return any(line == e or line.endswith(" " + e) for e in ends)

    requests = [line for line in read_lines(args.corpus) if not ends_in_phrase(line)]
    if not requests:
        raise SystemExit(f"{args.corpus}: no requests")
    slots = read_slots(args.slots)
    slots["request"] = requests
    try:
        terms = read_lexicon(args.lexicon) if args.lexicon else []
    except LexiconError as error:
        raise SystemExit(str(error))
    for term in terms:
        slots.setdefault("term", []).append(term.token)
        for kind in term.kinds:
            slots.setdefault("term_" + kind, []).append(term.token)
    known = {w for line in requests for w in line.split()}
    templates = list(read_lines(args.templates))
    for template in templates:
        for name in re.findall(r"\{(\w+)\}", template):
            if name not in slots and not name.startswith("num_"):
                raise SystemExit(f"{args.templates}: no word list for {{{name}}} in: {template}")
    rng = random.Random(args.seed)
    filler = Filler(slots, rng, known)

    lines = []
    for _ in range(args.turns):
        turn = []
        for _ in range(rng.choice(SENTENCES)):
            turn += tokens(filler.fill(rng.choice(templates)).lower())
        if rng.random() < END_PHRASE_SHARE:
            phrase = rng.choice(ends).split()
            if rng.random() < 0.5 and turn and turn[-1] == ".PERIOD":
                turn[-1] = ",COMMA"
            turn += phrase + [".PERIOD"]
        lines.append(" ".join(turn))
    Path(args.out).write_text("\n".join(lines) + "\n", encoding="utf-8")
    print(f"{len(lines)} turns", file=sys.stderr)


if __name__ == "__main__":
    main()
