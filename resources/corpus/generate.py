#!/usr/bin/env python3
"""Writes the sentences of the domain language model: what a user says to a
coding agent, each sentence once as it is and once followed by an end phrase.

The sentences come from templates.txt, whose {slots} are filled from the
word lists in slots.txt. Every choice of every list is used at least once,
the rest is drawn at random with a fixed seed, so the output is the same on
every run. Sentences listed in an --exclude file (the held-out commands the
benchmarks speak) are never written.

Fails, naming the words, when a word has no pronunciation in the given
dictionaries, or when a word of the extra dictionary never occurs.

Usage: generate.py --out CORPUS --dict DICT [--dict DICT ...] [--exclude FILE]
"""
import argparse
import random
import re
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
SLOT = re.compile(r"\{(\w+)\}(s?)")
SAMPLES_PER_TEMPLATE = 30
END_PHRASE_ALONE = 3  # times each end phrase is also written on its own line


def read_lines(path):
    for line in Path(path).read_text(encoding="utf-8").splitlines():
        line = line.strip()
        if line and not line.startswith("#"):
            yield line


def read_slots(path):
    slots, current = {}, None
    for line in read_lines(path):
        if line.startswith("[") and line.endswith("]"):
            current = line[1:-1]
            slots[current] = []
        elif current is None:
            raise SystemExit(f"{path}: a choice before the first [section]: {line}")
        else:
            slots[current].append(line)
    return slots


def read_dictionary_words(path):
    words = set()
    for line in Path(path).read_text(encoding="utf-8", errors="replace").splitlines():
        if line.strip():
            words.add(re.sub(r"\(\d+\)$", "", line.split()[0]))
    return words


def plural(phrase):
    head, _, last = phrase.rpartition(" ")
    if re.search(r"(s|x|sh|ch)$", last):
        last += "es"
    elif re.search(r"[^aeiou]y$", last):
        last = last[:-1] + "ies"
    else:
        last += "s"
    return f"{head} {last}" if head else last


class Filler:
    """Fills templates; "{name}s" stands for the plural of a choice, and only
    choices whose plural has a pronunciation are taken there."""

    def __init__(self, slots, rng, known):
        self.slots, self.rng, self.known = slots, rng, known

    def fill(self, text, forced=None, depth=0):
        """Fills every {slot} of `text`; `forced` gives the choice of the
        first occurrence of one slot, as (name, choice)."""
        if depth > 5:
            raise SystemExit(f"slots nest too deep in: {text}")

        def choose(match):
            nonlocal forced
            name, many = match.group(1), match.group(2) == "s"
            if name not in self.slots:
                raise SystemExit(f"no word list for {{{name}}} in: {text}")
            if forced and forced[0] == name and not many:
                choice, forced = forced[1], None
            else:
                choice = self.rng.choice(self.slots[name])
                while many and plural(choice).split()[-1] not in self.known:
                    choice = self.rng.choice(self.slots[name])
            filled = self.fill(choice, forced=None, depth=depth + 1)
            return plural(filled) if many else filled

        return SLOT.sub(choose, text)


def normalise(sentence):
    return " ".join(sentence.lower().split())


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", required=True)
    parser.add_argument("--dict", action="append", required=True,
                        help="a pronunciation dictionary; the last one is the extra dictionary "
                             "whose every word must occur")
    parser.add_argument("--exclude", help="held-out sentences, one a line")
    parser.add_argument("--templates", default=HERE / "templates.txt")
    parser.add_argument("--slots", default=HERE / "slots.txt")
    parser.add_argument("--seed", type=int, default=7)
    args = parser.parse_args()

    slots = read_slots(args.slots)
    templates = list(read_lines(args.templates))
    ends = slots["end"]
    excluded = {normalise(s) for s in read_lines(args.exclude)} if args.exclude else set()
    known = set()
    for path in args.dict:
        known |= read_dictionary_words(path)
    rng = random.Random(args.seed)
    filler = Filler(slots, rng, known)

    def ends_in_phrase(sentence):
        return any(sentence == e or sentence.endswith(" " + e) for e in ends)

    sentences, seen = [], set()

    def keep(sentence):
        sentence = normalise(sentence)
        if sentence in seen or sentence in excluded or ends_in_phrase(sentence):
            return
        seen.add(sentence)
        sentences.append(sentence)

    # Every choice of every list at least once, in some template that uses it.
    uses = {name: [t for t in templates if "{" + name + "}" in t] for name in slots}
    for name, choices in slots.items():
        if name == "end":
            continue
        holders = uses[name]
        if not holders:
            raise SystemExit(f"no template uses {{{name}}}")
        for choice in choices:
            for _ in range(20):
                template = rng.choice(holders)
                forced = (name, choice)
                before = len(sentences)
                keep(filler.fill(template, forced=forced))
                if forced and len(sentences) > before:
                    break

    for template in templates:
        for _ in range(SAMPLES_PER_TEMPLATE):
            keep(filler.fill(template))

    lines = []
    for sentence in sentences:
        lines.append(sentence)
        candidate = f"{sentence} {rng.choice(ends)}"
        if normalise(candidate) not in excluded:
            lines.append(candidate)
    for end in ends:
        lines.extend([end] * END_PHRASE_ALONE)
    # Every end phrase after a command at least once.
    for end in ends:
        lines.append(f"{rng.choice(sentences)} {end}")

    words = {w for line in lines for w in line.split()}
    missing = sorted(words - known)
    if missing:
        raise SystemExit("no pronunciation for: " + " ".join(missing))
    extra = read_dictionary_words(args.dict[-1])
    unused = sorted(extra - words)
    if unused:
        raise SystemExit("extra dictionary words that never occur: " + " ".join(unused))

    Path(args.out).write_text("\n".join(lines) + "\n", encoding="utf-8")
    print(f"{len(lines)} sentences, {len(words)} words", file=sys.stderr)


if __name__ == "__main__":
    main()
