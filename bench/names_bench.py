#!/usr/bin/env python3
"""Names of the user's project, heard and written exactly: px-listen --file on
synthesised requests, without and with --workspace, in one run.

The projects are written by bench/names/projects.py (a Python service, a
TypeScript app and a Go service, each a git work tree). Two held-out sets of
requests (never used to write rules or templates): --set first,
bench/names/held_out.tsv about the Python and the TypeScript project, and
--set fresh, bench/names/held_out_fresh.tsv about the Go project.
Each request is synthesised with flite's voices kal16, slt, rms and awb and
transcribed by px-listen --file, without the option and with
--workspace PROJECT; a request that names nothing of either project is
transcribed with each project of its set as the workspace.

Prints:
- names written exactly: of the names a request says, those that stand in
  the final text as a word of their own, exactly as the project writes them
  (a path as one word), without and with the option;
- requests that name nothing: the word error rate against the words said
  (digits read as the words said for them, case folded), without and with;
  and false names: words of the final text, with the option, that are names
  of the workspace (its files, folders and the identifiers of its sources
  written with a capital inside, an underscore or a dot) and that the run
  without the option did not write.

Usage: bench/names_bench.py PX_LISTEN [--set first|fresh] [--jobs N] [--keep FOLDER] [--verbose]
       [--voices kal16,slt,...]
"""
import argparse
import json
import re
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
from pxbench import VOICES, speak, words  # noqa: E402
from wer import edit_counts, spoken  # noqa: E402

# Each set: its requests, the projects they speak about, and the prefix of
# its recordings in a kept folder.
SETS = {
    "first": ("names/held_out.tsv", ["tidewater", "pantry"], "request"),
    "fresh": ("names/held_out_fresh.tsv", ["berthing"], "fresh-request"),
}


def requests(path):
    out = []
    for line in (HERE / path).read_text(encoding="utf-8").splitlines():
        if not line.strip() or line.startswith("#"):
            continue
        fields = line.split("\t")
        names = fields[2].split() if len(fields) > 2 else []
        out.append((fields[0], fields[1], names))
    return out


def project_names(root):
    """The names a project offers, as a bench can see them: its files' and
    folders' names and paths, and the identifiers of its sources that no
    plain word is (a capital after the first letter, an underscore, a dot)."""
    names = set()
    for path in root.rglob("*"):
        if ".git" in path.parts:
            continue
        rel = path.relative_to(root)
        names.add(str(rel))
        names.add(path.name)
        if path.is_file():
            names.add(path.stem)
            for word in re.findall(r"[A-Za-z_][A-Za-z0-9_]*", path.read_text(encoding="utf-8", errors="replace")):
                names.add(word)
    return {n for n in names if re.search(r"[a-z0-9][A-Z]|_|\.|^[A-Z]{2,}$|/", n)}


def final_text(px, wav, extra):
    out = subprocess.run([str(px), "--file", str(wav), *extra], capture_output=True, text=True,
                         stdin=subprocess.DEVNULL, timeout=300).stdout
    for line in out.splitlines():
        event = json.loads(line)
        if event.get("type") in ("final", "error"):
            return event.get("text", "ERROR " + event.get("message", ""))
    return "NO FINAL LINE"


def said_words(text):
    out = []
    for token in text.split():
        out.extend(words(" ".join(spoken(token))))
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("px")
    parser.add_argument("--set", choices=sorted(SETS), default="first")
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--keep", help="folder for the recordings and projects (reused)")
    parser.add_argument("--voices", default=",".join(VOICES))
    parser.add_argument("--verbose", action="store_true")
    args = parser.parse_args()
    voices = args.voices.split(",")
    request_file, PROJECTS, prefix = SETS[args.set]

    work = Path(args.keep) if args.keep else Path(tempfile.mkdtemp(prefix="names-bench-"))
    work.mkdir(parents=True, exist_ok=True)
    projects = work / "projects"
    if not all((projects / p).exists() for p in PROJECTS):
        subprocess.run([sys.executable, str(HERE / "names/projects.py"), str(projects)], check=True)
    offered = {p: project_names(projects / p) for p in PROJECTS}

    jobs = []  # (index, voice, wav, workspace or None)
    reqs = requests(request_file)
    for index, (project, text, _) in enumerate(reqs):
        for voice in voices:
            wav = work / f"{prefix}-{index:03d}-{voice}.wav"
            if not wav.exists():
                speak(text, voice, wav)
            spaces = [project] if project != "-" else PROJECTS
            jobs.append((index, voice, wav, None))
            for space in spaces:
                jobs.append((index, voice, wav, space))

    def transcribe(job):
        index, voice, wav, space = job
        extra = ["--workspace", str(projects / space)] if space else []
        return job, final_text(args.px, wav, extra)

    with ThreadPoolExecutor(args.jobs) as pool:
        results = dict(((j[0], j[1], j[3]), text) for j, text in pool.map(transcribe, jobs))

    exact = {None: 0, "with": 0}
    said = 0
    errors = {None: 0, "with": 0}
    total_words = 0
    false_names, plain_runs = 0, 0
    for index, (project, text, names) in enumerate(reqs):
        for voice in voices:
            without = results[(index, voice, None)]
            if project != "-":
                heard = results[(index, voice, project)]
                for name in names:
                    said += 1
                    exact[None] += name in without.split()
                    exact["with"] += name in heard.split()
                if args.verbose:
                    print(f"{voice}\t{text}\n\twithout: {without}\n\twith:    {heard}")
                continue
            reference = words(text)
            for space in PROJECTS:
                heard = results[(index, voice, space)]
                total_words += len(reference)
                errors[None] += sum(edit_counts(reference, said_words(without)))
                errors["with"] += sum(edit_counts(reference, said_words(heard)))
                plain_runs += 1
                new = [w for w in heard.split() if w not in without.split() and
                       any(part in offered[space] for part in [w, *w.split("/")])]
                false_names += len(new)
                if args.verbose and (new or heard != without):
                    print(f"{voice}\t{space}\t{text}\n\twithout: {without}\n\twith:    {heard}"
                          + (f"\n\tfalse names: {new}" if new else ""))
    print(f"names written exactly: without {exact[None]} of {said} ({100.0 * exact[None] / said:.1f} %), "
          f"with --workspace {exact['with']} of {said} ({100.0 * exact['with'] / said:.1f} %)")
    print(f"requests naming nothing ({plain_runs} runs): word error rate without "
          f"{100.0 * errors[None] / total_words:.1f} %, with {100.0 * errors['with'] / total_words:.1f} %; "
          f"false names with: {false_names} ({50.0 * false_names / plain_runs:.2f} per 50 requests)")


if __name__ == "__main__":
    main()
