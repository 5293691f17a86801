#!/usr/bin/env python3
"""Writes the extra pronunciation dictionary: the hand entries of
resources/corpus/extra.dict, then one pronunciation of each lexicon token for
each way it is said (resources/lexicon/en-us.tsv, in the form the build's
px-lexicon-lines writes: --lexicon LINES).

A way said in words is the concatenation of the words' pronunciations (each
word's first, from the engine dictionary or else from the hand entries). A
letter-by-letter spelling ("S Q L") is the concatenation of the letters' own
pronunciations in the engine dictionary: each letter's first, except where
that is the reduced vowel alone (the article "a", AH), whose letter name
(EY) comes next. A way that holds both is each word's and each letter's
in turn ("D S store"). A token's pronunciations are numbered `token`, `token(2)`,
... after those of the hand entries; the same phones are written once.

Fails, naming the term and the word, when a word or letter has no
pronunciation, and names the line of a malformed lexicon line.

Usage: pronounce.py --lexicon LINES --engine-dict DICT --hand DICT --out DICT
"""
import argparse
import re
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from lexicon import LETTERS, LexiconError, read_lexicon  # noqa: E402

LETTER = re.compile(r"^[A-Z]$")

def read_dictionary(path):
    """word -> [phones, ...] in the file's order, alternates under their base word."""
    entries = {}
    for line in Path(path).read_text(encoding="utf-8", errors="replace").splitlines():
        fields = line.split()
        if len(fields) < 2:
            continue
        word = re.sub(r"\(\d+\)$", "", fields[0])
        entries.setdefault(word, []).append(" ".join(fields[1:]))
    return entries


def letter_phones(engine, letter):
    """The letter's own pronunciation in the engine dictionary."""
    prons = engine.get(letter.lower(), [])
    for phones in prons:
        if phones != "AH":
            return phones
    return None


def pronunciation(term, way, engine, hand):
    if LETTERS.match(way):
        parts = []
        for letter in way.split():
            phones = letter_phones(engine, letter)
            if phones is None:
                raise LexiconError(f"{term}: no pronunciation for the letter {letter!r} in {way!r}")
            parts.append(phones)
        return " ".join(parts)
    parts = []
    for word in way.split():
        if LETTER.match(word):  # a spelled letter beside words: "D S store"
            phones = letter_phones(engine, word)
            if phones is None:
                raise LexiconError(f"{term}: no pronunciation for the letter {word!r} in {way!r}")
            parts.append(phones)
            continue
        prons = engine.get(word) or hand.get(word)
        if not prons:
            raise LexiconError(f"{term}: no pronunciation for the word {word!r} in {way!r}")
        parts.append(prons[0])
    return " ".join(parts)


def generate(lexicon, engine_dict, hand_dict):
    """The lines of the extra dictionary."""
    terms = read_lexicon(lexicon)
    engine, hand = read_dictionary(engine_dict), read_dictionary(hand_dict)
    written = {}  # token -> [phones, ...]
    lines = []

    def add(token, phones):
        prons = written.setdefault(token, [])
        if phones in prons:
            return
        prons.append(phones)
        name = token if len(prons) == 1 else f"{token}({len(prons)})"
        lines.append(f"{name} {phones}")

    for word, prons in hand.items():
        for phones in prons:
            add(word, phones)
    for term in terms:
        for way in term.ways:
            add(term.token, pronunciation(term.token, way, engine, hand))
    return lines


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--lexicon", required=True)
    parser.add_argument("--engine-dict", required=True)
    parser.add_argument("--hand", required=True, help="the hand-written extra pronunciations")
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    try:
        lines = generate(args.lexicon, args.engine_dict, args.hand)
    except LexiconError as error:
        raise SystemExit(f"pronounce.py: {error}")
    out = Path(args.out)
    out.parent.mkdir(parents=True, exist_ok=True)
    tmp = out.with_suffix(".tmp")
    tmp.write_text("\n".join(lines) + "\n", encoding="utf-8")
    tmp.replace(out)


if __name__ == "__main__":
    main()
