"""The end phrases, as the program declares them once (`kEndPhrases` in
turn/end_phrase.h): the build's corpus and lexicon readers and the benches
take them from here, never from a copy.

PHRASES   the phrases, in the program's order
WORDS     their words: no lexicon term may be one
NEGATIONS the words after which a phrase ends nothing ("don't send it")
ADVERBS   the words that may stand between a negation and the phrase ("don't just send it")
PATTERN   the program's pattern, for Python's re (case-insensitive)
ends_in(text)  the phrase that `text` ends in as the program decides it, or None
"""
import re
from pathlib import Path

HEADER = Path(__file__).resolve().parent.parent / "turn" / "end_phrase.h"


def _literals(name, header):
    """The string literals of the constant `name`, C escapes read."""
    body = re.search(name + r"\s*=\s*(\{[^;]*\}|(?:\"(?:[^\"\\]|\\.)*\"\s*)+);", header)
    if not body:
        raise SystemExit(f"no {name} in {HEADER}")
    return [s.encode().decode("unicode_escape")
            for s in re.findall(r"\"((?:[^\"\\]|\\.)*)\"", body.group(1))]


_HEADER = HEADER.read_text()
PHRASES = _literals("kEndPhrases", _HEADER)
NEGATIONS = _literals("kEndPhraseNegations", _HEADER)
ADVERBS = _literals("kEndPhraseNegationAdverbs", _HEADER)
WORDS = sorted({w for p in PHRASES for w in p.split()})
PATTERN = (_literals("kEndPhrasePatternHead", _HEADER)[0] + "|".join(PHRASES) +
           _literals("kEndPhrasePatternTail", _HEADER)[0])
_ENDING = re.compile(PATTERN, re.IGNORECASE)


def ends_in(text):
    """The end phrase that `text` ends in (lower case), as the program finds
    it, negations included: None for "please don't send it"."""
    m = _ENDING.search(text)
    if not m:
        return None
    run = text[m.start():m.start(1)]
    before = text[:m.start()].split()

    def word(at):
        w = before[at].lower().replace("\u2019", "'") if len(before) >= -at else ""
        return w.rsplit("-", 1)[1] if w.startswith("-") else w  # a flag by its last part: `--never`

    if before and "," not in run and "." not in run:
        if word(-1) in NEGATIONS:
            return None
        if before[-1].lower() in ADVERBS and word(-2) in NEGATIONS:
            return None  # "don't just send it"
    return m.group(1).lower()
