#!/usr/bin/env python3
"""Writes the sentences of the domain language model: what a user says to a
coding agent, each sentence once as it is and twice followed by an end phrase
(two different ones), so that a phrase after any request is likely enough to
win over the general model's words of the same sound ("that said").

The sentences come from templates.txt, whose {slots} are filled from the
word lists in slots.txt and from the coding lexicon (--lexicon, the lines
the build's px-lexicon-lines writes of resources/lexicon/en-us.tsv):
{term_KIND} is a token of a term of that kind, {term} any token. Numbers are written as words, as programmers say them: {num_small},
{num_line}, {num_count}, {num_port}, {num_version}, {num_code},
{num_percent}. Every choice of every list is used at least once, the rest is
drawn at random with a fixed seed, so the output is the same on every run.
A template that holds {end} says an end phrase that ends nothing ("{request}
don't {end}", {request} one of the other templates' sentences): the user
takes it back. Those are drawn last, with a generator of their own, so that
adding one leaves every other line as it was; a fill the program would end
the turn on is refused.
Sentences listed in an --exclude file (the held-out commands and requests
the benchmarks speak; a line's first TAB-separated field, its spoken ways of
the lexicon's terms turned into their tokens) are never written.

Fails, naming the words, when a word has no pronunciation in the given
dictionaries, or when a word of the extra dictionary never occurs.

With --class TAG it writes the corpus of the names model instead: its
templates (--templates, name_templates.txt) are filled as above, but every
{name}, {fname} and {filename} is TAG, the class of the project's own names
that the recogniser fills when it starts; TAG needs no pronunciation, and
the extra dictionary's words need not all occur.

Usage: generate.py --out CORPUS --dict DICT [--dict DICT ...] [--lexicon LINES]
                   [--exclude FILE ...]
"""
import argparse
import random
import re
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "lexicon"))
sys.path.insert(0, str(HERE.parent))
from end_phrases import PHRASES, ends_in  # noqa: E402
from lexicon import LexiconError, Tokenizer, read_lexicon  # noqa: E402

SLOT = re.compile(r"\{(\w+)\}(s?)")
# Fills of each template. With 30, which fills happened to be drawn moved the
# word error rates by a point or more from one seed to the next; 120 keeps
# them within about half a point (bench/trials/HISTORY.md).
SAMPLES_PER_TEMPLATE = 120
# Fills of each template that holds {end}, an end phrase the user takes back
# ("... don't send it"): few beside the requests' ends, enough that the model
# knows the negation before a phrase.
TAKEN_BACK_PER_TEMPLATE = 400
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


ONES = ["zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten",
        "eleven", "twelve", "thirteen", "fourteen", "fifteen", "sixteen", "seventeen", "eighteen",
        "nineteen"]
TENS = ["", "", "twenty", "thirty", "forty", "fifty", "sixty", "seventy", "eighty", "ninety"]


def below_hundred(n):
    if n < 20:
        return ONES[n]
    return TENS[n // 10] + ("" if n % 10 == 0 else " " + ONES[n % 10])


def spoken_number(n, rng):
    """`n` in words, in one of the ways people say it: "one hundred and
    twelve", "a hundred twelve", "one twelve"; "eight thousand and eighty",
    "eighty eighty"."""
    if n < 100:
        return below_hundred(n)
    if n < 1000:
        hundreds, rest = divmod(n, 100)
        head = rng.choice(["a hundred", "one hundred"]) if hundreds == 1 else ONES[hundreds] + " hundred"
        if rest == 0:
            return head
        style = rng.random()
        if style < 0.55:
            return f"{head} and {below_hundred(rest)}"
        if style < 0.8 or rest < 10:
            return f"{head} {below_hundred(rest)}"
        return f"{ONES[hundreds]} {below_hundred(rest)}"
    if n < 10000 and n % 100 and rng.random() < 0.35 and n // 100 % 10:
        # "eighty eighty", "fifty four thirty two"
        return f"{below_hundred(n // 100)} {below_hundred(n % 100) if n % 100 >= 10 else 'oh ' + ONES[n % 100]}"
    thousands, rest = divmod(n, 1000)
    head = spoken_number(thousands, rng) + " thousand"
    if rest == 0:
        return head
    if rest < 100:
        return f"{head} and {below_hundred(rest)}"
    return f"{head} {spoken_number(rest, rng)}"


def digits(n):
    """A number said digit by digit, zero as "oh": "four oh four"."""
    return " ".join("oh" if d == "0" else ONES[int(d)] for d in str(n))


PORTS = [22, 80, 443, 3000, 3001, 4000, 4200, 5000, 5173, 5432, 6379, 8000, 8080, 8081, 8443,
         8888, 9000, 9090, 9200, 27017]
CODES = [0, 1, 2, 127, 200, 201, 204, 301, 302, 400, 401, 403, 404, 409, 422, 429, 500, 502, 503]


def number_slot(name, rng):
    """A number for the slot {num_NAME}, in words."""
    if name == "num_small":
        return spoken_number(rng.randint(1, 20), rng)
    if name == "num_line":
        return spoken_number(rng.choice([rng.randint(1, 99), rng.randint(100, 999),
                                         rng.randint(1000, 2500)]), rng)
    if name == "num_count":
        return spoken_number(rng.choice([rng.randint(2, 12), rng.randrange(10, 101, 5),
                                         rng.randrange(100, 1001, 50), 1000, 10000]), rng)
    if name == "num_port":
        return spoken_number(rng.choice(PORTS), rng)
    if name == "num_version":
        parts = [rng.randint(0, 20)] + [rng.randint(0, 12) for _ in range(rng.choice([0, 1, 1, 2]))]
        return " point ".join(below_hundred(p) for p in parts)
    if name == "num_code":
        code = rng.choice(CODES)
        return digits(code) if code >= 100 and rng.random() < 0.5 else spoken_number(code, rng)
    if name == "num_percent":
        return spoken_number(rng.choice([rng.randint(1, 100), rng.randrange(5, 101, 5)]), rng) + " percent"
    raise SystemExit(f"no numbers for {{{name}}}")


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
            if name.startswith("num_") and name not in self.slots:
                return number_slot(name, self.rng)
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
    parser.add_argument("--exclude", action="append", default=[],
                        help="held-out sentences, one a line (the first TAB-separated field)")
    parser.add_argument("--lexicon", help="the coding lexicon, whose tokens fill {term_KIND}")
    parser.add_argument("--templates", default=HERE / "templates.txt")
    parser.add_argument("--slots", default=HERE / "slots.txt")
    parser.add_argument("--seed", type=int, default=7)
    parser.add_argument("--class", dest="tag", help="write the names model's corpus with this class tag")
    args = parser.parse_args()

    slots = read_slots(args.slots)
    if args.tag:
        for name in ("name", "fname", "filename"):
            slots[name] = [args.tag]
    # The end phrases are the program's own list, not a word list of the corpus.
    if "end" in slots:
        raise SystemExit(f"{args.slots}: [end] comes from turn/end_phrase.h, not from here")
    slots = {"end": list(PHRASES), **slots}
    templates = list(read_lines(args.templates))
    # Templates with {end} say a phrase that ends nothing: they are filled with
    # a random generator of their own, after all else, so that the other lines
    # come out as they would without them.
    taken_back = [t for t in templates if "{end}" in t]
    templates = [t for t in templates if "{end}" not in t]
    ends = slots["end"]
    try:
        terms = read_lexicon(args.lexicon) if args.lexicon else []
    except LexiconError as error:
        raise SystemExit(str(error))
    tokens = Tokenizer(terms)
    for term in terms:
        slots.setdefault("term", []).append(term.token)
        for kind in term.kinds:
            slots.setdefault("term_" + kind, []).append(term.token)
    excluded = {normalise(tokens(line.split("\t")[0]))
                for path in args.exclude for line in read_lines(path)}
    known = set()
    for path in args.dict:
        known |= read_dictionary_words(path)
    rng = random.Random(args.seed)
    filler = Filler(slots, rng, known)

    def ends_in_phrase(sentence):
        """Whether the program would end the turn on `sentence`."""
        return any(sentence == e or sentence.endswith(" " + e) for e in ends) and \
            ends_in(sentence) is not None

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
        if name == "end" or (name.startswith("term") and not uses[name]):
            continue
        holders = uses[name]
        if not holders and any("{" + name + "}" in c for cs in slots.values() for c in cs):
            continue  # used inside other lists' choices only: drawn there
        if not holders and args.tag:
            continue  # the names model uses a few of the lists only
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
        for end in rng.sample(ends, 2):
            candidate = f"{sentence} {end}"
            if normalise(candidate) not in excluded:
                lines.append(candidate)
    for end in ends:
        lines.extend([end] * END_PHRASE_ALONE)
    # Every end phrase after a command at least once.
    for end in ends:
        lines.append(f"{rng.choice(sentences)} {end}")

    # A request, then a phrase taken back: {request} is one of the sentences
    # above.
    back_rng = random.Random(args.seed + 1)
    back_filler = Filler(slots, back_rng, known)
    for template in taken_back:
        for _ in range(TAKEN_BACK_PER_TEMPLATE):
            filled = back_filler.fill(template.replace("{request}", back_rng.choice(sentences)))
            line = normalise(filled)
            if ends_in_phrase(line):
                raise SystemExit(f"{args.templates}: '{template}' ends the turn: {line}")
            if line not in excluded:
                lines.append(line)

    words = {w for line in lines for w in line.split()}
    missing = sorted(words - known - {args.tag})
    if missing:
        raise SystemExit("no pronunciation for: " + " ".join(missing))
    extra = read_dictionary_words(args.dict[-1])
    unused = sorted(extra - words)
    if unused and not args.tag:
        raise SystemExit("extra dictionary words that never occur: " + " ".join(unused))

    Path(args.out).write_text("\n".join(lines) + "\n", encoding="utf-8")
    print(f"{len(lines)} sentences, {len(words)} words", file=sys.stderr)


if __name__ == "__main__":
    main()
