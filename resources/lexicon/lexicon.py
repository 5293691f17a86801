"""Reading the coding lexicon in the form the build writes with the
program's own parser (px-lexicon-lines, resources/lexicon/lexicon_lines.cc:
one JSON object a term, the file's mistakes already refused there), and a
spoken sentence turned into the tokens the recogniser writes for it ("open
package dot jay son" -> "open package dot json", "run n p m install" -> "run
npm install")."""
import json
import re
from pathlib import Path

LETTERS = re.compile(r"^[A-Z]( [A-Z])*$")
# Where a build folder holds the lexicon's lines for a locale.
LINES = Path("lexicon") / "en-us.jsonl"


class LexiconError(Exception):
    pass


class Term:
    def __init__(self, line, token, written, kinds, ways):
        self.line, self.token, self.written, self.kinds, self.ways = line, token, written, kinds, ways


def read_lexicon(path):
    """The terms, in the file's order, from the lines px-lexicon-lines wrote."""
    try:
        text = Path(path).read_text(encoding="utf-8")
    except OSError as error:
        raise LexiconError(f"{path}: {error.strerror}; the build writes it (px-lexicon-lines)")
    terms = []
    for row in map(json.loads, filter(None, text.splitlines())):
        terms.append(Term(int(row["line"]), row["token"], row["written"], row["kinds"].split(","),
                          row["spoken"].split(" | ")))
    return terms


def lines_beside(binary):
    """The lexicon's lines in the build folder of `binary` (px-listen,
    px-format)."""
    return Path(binary).resolve().parent / LINES


class Tokenizer:
    """Turns spoken words into tokens: the longest run of words that is a
    way of saying a term (a spelling "S Q L" matches "s q l") becomes the
    term's token."""

    def __init__(self, terms):
        self.ways = {}
        for term in terms:
            for way in term.ways:
                self.ways.setdefault(tuple(way.lower().split()), term.token)
        self.longest = max((len(w) for w in self.ways), default=1)

    def __call__(self, sentence):
        words, out, i = sentence.lower().split(), [], 0
        while i < len(words):
            for n in range(min(self.longest, len(words) - i), 0, -1):
                token = self.ways.get(tuple(words[i:i + n]))
                if token:
                    out.append(token)
                    i += n
                    break
            else:
                out.append(words[i])
                i += 1
        return " ".join(out)
