#!/usr/bin/env python3
"""Leaves a names model with the likelihood of its class alone: reads an ARPA
model on standard input and writes it on standard output with every n-gram
whose last word is not the class TAG given no probability (-99, the format's
zero); the class's n-grams, the back-off weights and the sentence start are
kept as they are.

The recogniser interpolates the names model with the general and the domain
model, each model's score already raised to the language weight, so wherever
the names model's few templates find an ordinary word likelier than the
ordinary models do ("the function", "fix the"), its templates win over them
and ordinary speech is heard as their wording. Its task is only to say where
a name stands; the words around a name are the ordinary models' to judge
(bench/trials/HISTORY.md).

Usage: class_only.py TAG < MODEL.arpa > CLASS_ONLY.arpa
"""
import re
import sys

ZERO = "-99"
SECTION = re.compile(r"\\(\d+)-grams:$")


def class_only(lines, tag):
    """The lines of an ARPA model, with the n-grams that do not end in `tag`
    (but for the sentence start's) set to the format's zero."""
    in_ngrams = False
    for line in lines:
        text = line.rstrip("\n")
        if SECTION.match(text.strip()):
            in_ngrams = True
            yield line
            continue
        if text.strip() == "\\end\\" or text.strip() == "\\data\\":
            in_ngrams = False
            yield line
            continue
        fields = text.split("\t")
        if not in_ngrams or len(fields) < 2:
            yield line
            continue
        last = fields[1].split(" ")[-1]
        if last not in (tag, "<s>"):
            fields[0] = ZERO
            yield "\t".join(fields) + ("\n" if line.endswith("\n") else "")
        else:
            yield line


def main():
    if len(sys.argv) != 2:
        raise SystemExit("usage: class_only.py TAG < MODEL.arpa > CLASS_ONLY.arpa")
    sys.stdout.writelines(class_only(sys.stdin, sys.argv[1]))


if __name__ == "__main__":
    main()
