#!/usr/bin/env python3
"""Exact matches of the transcript step on a table of spoken texts.

Each row of the table (bench/format_held_out.tsv unless --table is given) is
a spoken text, the written form a programmer expects and a category. The
spoken words are first turned into the tokens the recogniser writes for them
(the coding lexicon's spoken ways, "type script" -> "typescript", as its
dictionary does; the lexicon as px-format's build read it), then formatted by `px-format` (bench/format_tool.cc, the
program's own formatting code), and compared with the written form, exactly.
Prints the share of exact matches, overall and per category, for each build
side by side (--also), and with --verbose each miss.

--cost measures the cost of one call on partials of 10, 40 and 400 words
(and a run of 6000 digit words) with hyperfine: each timed run formats the
text N times; one call costs (t(N) - t(0)) / N.

Usage: bench/format_bench.py PX_FORMAT [--also PX_FORMAT] [--table TSV] [--lexicon TSV]
                              [--verbose] [--cost]
"""
import argparse
import collections
import json
import subprocess
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "resources" / "lexicon"))
from lexicon import Tokenizer, lines_beside, read_lexicon  # noqa: E402

LEXICON = HERE.parent / "resources" / "lexicon" / "en-us.tsv"


def table(path):
    rows = []
    for line in Path(path).read_text(encoding="utf-8").splitlines():
        if line.strip() and not line.startswith("#"):
            spoken, written, category = line.split("\t")
            rows.append((spoken, written, category))
    return rows


def formatted(px_format, lexicon, lines):
    run = subprocess.run([px_format, str(lexicon)], input="".join(l + "\n" for l in lines),
                         capture_output=True, text=True, check=True)
    return run.stdout.split("\n")[:len(lines)]


def exact(px_format, lexicon, rows, tokens):
    out = formatted(px_format, lexicon, [tokens(s) for s, _, _ in rows])
    per = collections.defaultdict(lambda: [0, 0])
    misses = []
    for (spoken, written, category), got in zip(rows, out):
        per[category][1] += 1
        if got == written:
            per[category][0] += 1
        else:
            misses.append((category, spoken, written, got))
    return per, misses


def partial(words):
    """A partial of `words` words, cut from the development table's texts."""
    pool = " ".join(s for s, _, _ in table(HERE / "format_dev.tsv")).split()
    return " ".join((pool * (words // len(pool) + 1))[:words])


def cost(px_format, lexicon, tokens):
    texts = {"10 words": tokens(partial(10)), "40 words": tokens(partial(40)),
             "400 words": tokens(partial(400)), "6000 digit words": " ".join(["one", "two", "three"] * 2000)}
    results = {}
    with tempfile.TemporaryDirectory() as work:
        for name, text in texts.items():
            line = Path(work) / "line.txt"
            line.write_text(text + "\n")
            n = max(10, 2_000_000 // max(len(text), 1)) if "digit" not in name else 20
            export = Path(work) / "times.json"
            subprocess.run(["hyperfine", "-N", "--warmup", "3", "--runs", "15", "--export-json", str(export),
                            f"{px_format} {lexicon} --repeat 0 {line}",
                            f"{px_format} {lexicon} --repeat {n} {line}"],
                           check=True, capture_output=True)
            base, full = [r["median"] for r in json.loads(export.read_text())["results"]]
            results[name] = (full - base) / n * 1e6
    return results


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("px_format")
    parser.add_argument("--also", help="another build's px-format, measured on the same table")
    parser.add_argument("--table", default=str(HERE / "format_held_out.tsv"))
    parser.add_argument("--lexicon", default=str(LEXICON))
    parser.add_argument("--verbose", action="store_true")
    parser.add_argument("--cost", action="store_true")
    args = parser.parse_args()

    tokens = Tokenizer(read_lexicon(lines_beside(args.px_format)))
    rows = table(args.table)
    builds = [("px-format", args.px_format)] + ([("--also", args.also)] if args.also else [])
    results = {name: exact(px, args.lexicon, rows, tokens) for name, px in builds}
    print(f"{Path(args.table).name}: {len(rows)} texts, exact matches")
    categories = list(dict.fromkeys(c for _, _, c in rows))
    print(f"  {'category':<10}" + "".join(f"{name:>16}" for name, _ in builds))
    for category in categories + ["all"]:
        cells = []
        for name, _ in builds:
            per = results[name][0]
            hit = sum(v[0] for v in per.values()) if category == "all" else per[category][0]
            total = sum(v[1] for v in per.values()) if category == "all" else per[category][1]
            cells.append(f"{hit:>4}/{total:<4} {100.0 * hit / total:5.1f}%")
        print(f"  {category:<10}" + "".join(f"{c:>16}" for c in cells))
    if args.verbose:
        for name, _ in builds:
            print(f"\n{name}: misses")
            for category, spoken, written, got in results[name][1]:
                print(f"  [{category}] {spoken}\n      expected {written}\n      got      {got}")
    if args.cost:
        print("\nCost of one call (median of 15 hyperfine runs, microseconds)")
        costs = {name: cost(px, args.lexicon, tokens) for name, px in builds}
        for text in costs[builds[0][0]]:
            print(f"  {text:<18}" + "".join(f"{costs[name][text]:>14.2f}" for name, _ in builds))


if __name__ == "__main__":
    main()
