"""Reading the coding lexicon (en-us.tsv): its terms, and a spoken sentence
turned into the tokens the recogniser writes for it ("open package dot jay
son" -> "open package dot json", "run n p m install" -> "run npm install")."""
import re
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent))
from end_phrases import WORDS as _END_PHRASE_WORDS  # noqa: E402

KINDS = {"language", "runtime", "tool", "format", "ext", "protocol", "web", "git", "shell",
         "test", "ci", "cloud", "library", "acronym", "file", "word"}
TOKEN = re.compile(r"^[a-z][a-z0-9_]*$")
WORDS = re.compile(r"^[a-z0-9'][a-z0-9'.-]*( [a-z0-9'][a-z0-9'.-]*)*$")
LETTERS = re.compile(r"^[A-Z]( [A-Z])*$")
END_PHRASE_WORDS = set(_END_PHRASE_WORDS)
DEFAULT = Path(__file__).resolve().parent / "en-us.tsv"


class LexiconError(Exception):
    pass


class Term:
    def __init__(self, line, token, written, kinds, ways):
        self.line, self.token, self.written, self.kinds, self.ways = line, token, written, kinds, ways


def read_lexicon(path=DEFAULT):
    """The terms, in the file's order; raises LexiconError naming the line
    of a malformed one."""
    terms, tokens = [], set()
    for number, line in enumerate(Path(path).read_text(encoding="utf-8").splitlines(), 1):
        if not line.strip() or line.startswith("#"):
            continue
        where = f"{path}:{number}"
        fields = line.split("\t")
        if len(fields) != 4:
            raise LexiconError(f"{where}: {len(fields)} TAB-separated fields, not 4: {line!r}")
        token, written, kinds, spoken = fields
        if not TOKEN.match(token):
            raise LexiconError(f"{where}: token {token!r} is not lower-case letters, digits and _")
        if token in tokens:
            raise LexiconError(f"{where}: token {token!r} listed twice")
        if token in END_PHRASE_WORDS:
            raise LexiconError(f"{where}: token {token!r} is a word of an end phrase")
        tokens.add(token)
        if not written.strip() or written != written.strip():
            raise LexiconError(f"{where}: {token}: empty written form or spaces around it")
        kind_list = kinds.split(",")
        unknown = [k for k in kind_list if k not in KINDS]
        if unknown:
            raise LexiconError(f"{where}: {token}: unknown kinds {','.join(unknown)}")
        ways = spoken.split(" | ")
        for way in ways:
            if not (WORDS.match(way) or LETTERS.match(way)):
                raise LexiconError(f"{where}: {token}: spoken way {way!r} is neither lower-case "
                                   "words nor capital letters separated by single spaces")
            if END_PHRASE_WORDS & set(way.lower().split()):
                raise LexiconError(f"{where}: {token}: spoken way {way!r} holds a word of an end phrase")
        if len(set(ways)) != len(ways):
            raise LexiconError(f"{where}: {token}: a spoken way listed twice")
        terms.append(Term(number, token, written, kind_list, ways))
    return terms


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
