#!/usr/bin/env python3
"""Punctuation while listening: the held-out dictated turns of
bench/held_out_punctuation.txt, each in flite's voices kal16, slt, rms and
awb, sentence by sentence with a pause of 0.4 to 1 s between two (drawn with
a fixed seed; inside a sentence flite pauses at a comma as a reader does),
replayed through
the live decoding path with `px-live-replay --punctuate` (bench/live_replay.cc),
whose results pass the recogniser's transcript step as a live request's do.

Prints, scored on the spoken words (the reference's against the heard ones,
aligned by minimum edit distance; a mark counts after a word that aligned):

- sentence ends: "." and "?" together, by position only: precision, recall, F1;
- questions: "?" alone: precision, recall, F1;
- commas: precision, and recall as it comes;
- marks inside a name, path, number or flag: a mark after a word of a
  {braced} span of the reference other than its last, and any written
  piece that the punctuated text changes other than by a mark after it or a
  capital on a plain word;
- the word error rate, and with --compare, the same recordings replayed
  without punctuation: the word error rate, the moment the text last changed
  (from which the pause rule counts: the end-of-speech delay moves with it),
  and the replay's CPU seconds, side by side.

Usage: bench/punctuation_bench.py PX_LIVE_REPLAY [--turns FILE] [--keep FOLDER] [--jobs N]
                                  [--compare] [--again] [--verbose]
Recordings are kept in FOLDER and reused from it.
"""
import argparse
import concurrent.futures
import random
import re
import resource
import statistics
import subprocess
import tempfile
from pathlib import Path

from pxbench import HERE, VOICES, in_groups, run, speak, wer

LEAD, TAIL = 0.5, 2.0
# The silence between two dictated sentences, drawn for each (seconds).
SENTENCE_PAUSE = (0.4, 1.0)
MARKS = ",.?"


def read_turns(path):
    return [line.strip() for line in Path(path).read_text().splitlines()
            if line.strip() and not line.startswith("#")]


def reference(turn):
    """(words, marks, inside): the spoken words, the mark after each ("" for
    none), and whether the boundary after each lies inside a braced span."""
    words, marks, inside = [], [], []
    depth = False
    for token in turn.split():
        opens = token.startswith("{")
        token = token.lstrip("{")
        closes = "}" in token
        token = token.replace("}", "")
        mark = ""
        while token and token[-1] in MARKS:
            mark, token = token[-1], token[:-1]
        depth = depth or opens
        words.append(token)
        marks.append(mark)
        inside.append(depth and not closes)
        if closes:
            depth = False
    return words, marks, inside


def hypothesis(spoken):
    words, marks = [], []
    for token in spoken.split():
        mark = ""
        if token and token[-1] in MARKS:
            mark, token = token[-1], token[:-1]
        words.append(token)
        marks.append(mark)
    return words, marks


def align(ref, hyp):
    """Pairs (i, j) of aligned words (matches and substitutions)."""
    n, m = len(ref), len(hyp)
    cost = [[0] * (m + 1) for _ in range(n + 1)]
    for i in range(n + 1):
        cost[i][0] = i
    for j in range(m + 1):
        cost[0][j] = j
    for i in range(1, n + 1):
        for j in range(1, m + 1):
            cost[i][j] = min(cost[i - 1][j] + 1, cost[i][j - 1] + 1,
                             cost[i - 1][j - 1] + (ref[i - 1] != hyp[j - 1]))
    pairs, i, j = [], n, m
    while i > 0 and j > 0:
        if cost[i][j] == cost[i - 1][j - 1] + (ref[i - 1] != hyp[j - 1]):
            pairs.append((i - 1, j - 1))
            i, j = i - 1, j - 1
        elif cost[i][j] == cost[i - 1][j] + 1:
            i -= 1
        else:
            j -= 1
    return pairs[::-1]


class Counts:
    def __init__(self):
        self.tp = self.fp = self.fn = 0

    def add(self, ref, hyp):
        self.tp += ref and hyp
        self.fp += hyp and not ref
        self.fn += ref and not hyp

    def text(self):
        p = self.tp / max(self.tp + self.fp, 1)
        r = self.tp / max(self.tp + self.fn, 1)
        f = 2 * p * r / max(p + r, 1e-9)
        return f"precision {p:.3f}, recall {r:.3f}, F1 {f:.3f} ({self.tp} right, {self.fp} wrong, {self.fn} missed)"


def piece_changes(punctuated, plain):
    """Written pieces the punctuation changed other than by a mark after it
    or a capital on a plain lower-case word."""
    a, b = punctuated.split(), plain.split()
    if len(a) != len(b):
        return [(punctuated, plain)]
    bad = []
    for p, q in zip(a, b):
        if p and p[-1] in MARKS and p[:-1] != "":
            p = p[:-1]
        if p == q:
            continue
        if re.fullmatch(r"[a-z']+", q) and p == q[0].upper() + q[1:]:
            continue
        if p[:1].lower() + p[1:] == q and q[:1].isupper():
            continue  # a capital the text began with, taken off after a comma: not a piece's inside
        bad.append((p, q))
    return bad


def replay(tool, paths, jobs, punctuate):
    """{path: columns}, and the CPU seconds the replays took."""
    def chunk(group):
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        out = subprocess.run([str(tool), *(["--punctuate"] if punctuate else []), *map(str, group)],
                             capture_output=True, text=True, check=True).stdout
        return {Path(line.split("\t")[0]): line.split("\t") for line in out.splitlines()}
    start = resource.getrusage(resource.RUSAGE_CHILDREN)
    result = in_groups(chunk, paths, jobs)
    end = resource.getrusage(resource.RUSAGE_CHILDREN)
    return result, (end.ru_utime + end.ru_stime) - (start.ru_utime + start.ru_stime)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("tool")
    parser.add_argument("--turns", type=Path, default=HERE / "held_out_punctuation.txt")
    parser.add_argument("--keep", type=Path)
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--compare", action="store_true")
    parser.add_argument("--verbose", action="store_true")
    parser.add_argument("--again", action="store_true",
                        help="punctuate anew what the last run with the same --keep heard, decoding nothing")
    args = parser.parse_args()
    work = args.keep or Path(tempfile.mkdtemp(prefix="px-punctuation-"))
    work.mkdir(parents=True, exist_ok=True)
    turns = read_turns(args.turns)
    cases = [(voice, i, turn, work / f"{args.turns.stem}-{voice}-{i:02d}.wav")
             for voice in VOICES for i, turn in enumerate(turns)]

    def make(case):
        voice, i, turn, out = case
        if out.exists():
            return
        # Each sentence said on its own, as one dictates: flite's own pause
        # at a full stop is a reader's, a fifth of a second.
        sentences = re.findall(r"[^.?]+[.?]", turn.replace("{", "").replace("}", ""))
        rng = random.Random(f"{voice}-{i}")
        parts = []
        for k, sentence in enumerate(sentences):
            said, trimmed = out.with_suffix(f".{k}.said.wav"), out.with_suffix(f".{k}.wav")
            speak(sentence.strip(), voice, said)
            pause = rng.uniform(*SENTENCE_PAUSE) if k + 1 < len(sentences) else 0
            run(["sox", said, trimmed, "silence", 1, 0.02, "1%", "reverse", "silence", 1, 0.02, "1%",
                 "reverse", "pad", 0, f"{pause:.2f}"])
            said.unlink()
            parts.append(trimmed)
        joined = out.with_suffix(".joined.wav")
        run(["sox", *parts, joined] if len(parts) > 1 else ["cp", parts[0], joined])
        run(["sox", joined, out, "pad", LEAD, TAIL])
        for p in parts + [joined]:
            p.unlink()
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        list(pool.map(make, cases))

    paths = [c[3] for c in cases]
    cache = work / f"{args.turns.stem}.heard.tsv"
    if args.again and cache.exists():
        # What was heard once, punctuated anew: for trying the punctuation.
        out = subprocess.run([str(args.tool), "--again"], input=cache.read_text(), capture_output=True,
                             text=True, check=True).stdout
        heard, cpu = {Path(line.split("\t")[0]): line.split("\t") for line in out.splitlines()}, 0.0
    else:
        heard, cpu = replay(args.tool, paths, args.jobs, True)
        cache.write_text("".join(f"{p}\t{heard[p][8]}\t{heard[p][9]}\n" for p in paths))
    ends, questions, commas = Counts(), Counts(), Counts()
    inside_marks, changed, shown = 0, [], 0
    pairs_for_wer = []
    for voice, i, turn, path in cases:
        row = heard[path]
        punctuated, plain, spoken = row[2], row[7], row[8]
        ref_words, ref_marks, inside = reference(turn)
        hyp_words, hyp_marks = hypothesis(spoken)
        pairs_for_wer.append((" ".join(ref_words), " ".join(hyp_words)))
        aligned = align(ref_words, hyp_words)
        seen_ref = {a for a, _ in aligned}
        seen_hyp = {b for _, b in aligned}
        for a, b in aligned:
            rm, hm = ref_marks[a], hyp_marks[b]
            ends.add(rm in (".", "?"), hm in (".", "?"))
            questions.add(rm == "?", hm == "?")
            commas.add(rm == ",", hm == ",")
            if inside[a] and hm:
                inside_marks += 1
        for a in set(range(len(ref_words))) - seen_ref:
            ends.add(ref_marks[a] in (".", "?"), False)
            questions.add(ref_marks[a] == "?", False)
            commas.add(ref_marks[a] == ",", False)
        for b in set(range(len(hyp_words))) - seen_hyp:
            ends.add(False, hyp_marks[b] in (".", "?"))
            questions.add(False, hyp_marks[b] == "?")
            commas.add(False, hyp_marks[b] == ",")
        changed += piece_changes(punctuated, plain)
        if args.verbose and shown < 40:
            shown += 1
            print(f"  {voice}: {turn}\n     -> {punctuated}   [{row[9] if len(row) > 9 else ''}]")

    print(f"{len(cases)} turns of {args.turns.name} ({len(turns)} in {len(VOICES)} voices)")
    print(f"sentence ends: {ends.text()}")
    print(f"questions: {questions.text()}")
    print(f"commas: {commas.text()}")
    print(f"marks inside names, paths, numbers and flags: {inside_marks}; pieces changed otherwise: {len(changed)}")
    for p, q in changed[:5]:
        print(f"    changed: {p!r} from {q!r}")
    print(f"WER {wer(pairs_for_wer):.1f} %")
    if args.compare:
        plain_rows, plain_cpu = replay(args.tool, paths, args.jobs, False)
        plain_wer = wer([(" ".join(reference(c[2])[0]), plain_rows[c[3]][2]) for c in cases])
        delays = [float(heard[p][6]) - float(plain_rows[p][6]) for p in paths]
        print(f"without punctuation: WER {plain_wer:.1f} %; replay CPU {plain_cpu:.1f} s against {cpu:.1f} s "
              f"with it ({cpu / max(plain_cpu, 1e-9):.3f}); the text's last change later with punctuation by "
              f"median {statistics.median(delays):.2f} s, mean {statistics.mean(delays):.2f} s, "
              f"largest {max(delays):.2f} s")


if __name__ == "__main__":
    main()
