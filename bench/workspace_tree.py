#!/usr/bin/env python3
"""Generates workspaces for the --workspace measurements (bench/README.md): a large project tree in
git, and a hostile tree.

- large: FILES source files (default 50,000) of six languages, 50 to a
  folder, 20 folders to a group, under src/, each declaring a few functions, classes and constants, and a
  README per folder; a node_modules/ of 5,000 packages' files and a build/
  of generated output, both ignored through .gitignore; then `git init` and
  `git add` of the rest, so the tree is a git work tree with its index.
- hostile: a FIFO, a link loop, a link to /, an unreadable folder, a 2 GiB
  sparse file, file and folder names that are not UTF-8, and 100,000 empty
  files in one folder.

Names are made from a fixed word list and a seeded random generator, so the
same command gives the same tree.

Usage: bench/workspace_tree.py large|hostile FOLDER [--files N]
"""
import argparse
import os
import random
import subprocess
from pathlib import Path

WORDS = ("user profile service avatar url fetch load parse retry header cache token session "
         "order invoice cart payment account config handler request response client server "
         "queue worker job task event stream buffer reader writer index record model view "
         "controller router route schema table query filter sort page layout theme color "
         "image upload download file path folder node tree graph edge metric report log").split()

TEMPLATES = {
    "py": ("def {snake}(value):\n    return value\n\n\nclass {camel}:\n    {upper} = 3\n\n"
           "    def {snake2}(self):\n        pass\n"),
    "ts": ("export function {lower}(id: string): string {{\n  return id;\n}}\n\n"
           "export class {camel} {{\n  {lower2}(x: number) {{\n    return x;\n  }}\n}}\n"
           "const {upper} = 3;\n"),
    "go": ("package pkg\n\nfunc {camel}(x int) int {{\n\treturn x\n}}\n\ntype {camel2} struct {{}}\n"
           "const {upper} = 3\n"),
    "rs": ("pub fn {snake}(x: u32) -> u32 {{ x }}\npub struct {camel};\nconst {upper}: u32 = 3;\n"),
    "java": ("public class {camel} {{\n  private static final int {upper} = 3;\n"
             "  public int {lower}(int x) {{ return x; }}\n}}\n"),
    "cc": ("#define {upper} 3\nnamespace app {{\nint {lower}(int x) {{ return x; }}\n"
           "class {camel} {{}};\n}}\n"),
}


def name_parts(rng, n):
    return [rng.choice(WORDS) for _ in range(n)]


def names(rng):
    a, b, c, d = name_parts(rng, 2), name_parts(rng, 3), name_parts(rng, 2), name_parts(rng, 2)
    camel = lambda p: "".join(w.capitalize() for w in p)
    return {
        "snake": "_".join(a), "snake2": "_".join(d), "camel": camel(b), "camel2": camel(c),
        "upper": "_".join(w.upper() for w in c), "lower": a[0] + camel(a[1:]),
        "lower2": d[0] + camel(d[1:]),
    }


def large(folder, files):
    rng = random.Random(33)
    root = Path(folder)
    root.mkdir(parents=True, exist_ok=True)
    (root / ".gitignore").write_text("node_modules/\nbuild/\n")
    exts = list(TEMPLATES)
    per_folder = 50
    for i in range(files):
        group, leaf = i // (per_folder * 20), i // per_folder
        depth_path = root / "src" / f"{WORDS[group % len(WORDS)]}_{group}" / f"{WORDS[leaf % len(WORDS)]}_{leaf}"
        depth_path.mkdir(parents=True, exist_ok=True)
        ext = exts[i % len(exts)]
        n = names(rng)
        stem = n["camel"] if ext in ("ts", "java") else n["snake"]
        (depth_path / f"{stem}_{i}.{ext}").write_text(TEMPLATES[ext].format(**n))
        if i % per_folder == 0:
            (depth_path / "README.md").write_text("# notes\n")
    for i in range(5000):
        p = root / "node_modules" / f"pkg{i % 500}" / "lib"
        p.mkdir(parents=True, exist_ok=True)
        (p / f"index{i}.js").write_text("function leftPad(s) { return s; }\n" * 20)
    for i in range(5000):
        p = root / "build" / f"out{i % 100}"
        p.mkdir(parents=True, exist_ok=True)
        (p / f"gen{i}.cc").write_text("int generated_value = 1;\n" * 40)
    subprocess.run(["git", "init", "-q"], cwd=root, check=True)
    subprocess.run(["git", "add", "-A"], cwd=root, check=True)


def hostile(folder):
    root = Path(folder)
    root.mkdir(parents=True, exist_ok=True)
    (root / "main.py").write_text("def hostile_tree_entry():\n    pass\n")
    os.mkfifo(root / "pipe.py")
    os.symlink(root / "loop", root / "loop")
    os.symlink(root, root / "self_link")
    os.symlink("/", root / "root_link")
    closed = root / "closed"
    closed.mkdir()
    (closed / "secret.py").write_text("def never_read(): pass\n")
    os.chmod(closed, 0)
    with open(root / "huge.py", "wb") as f:
        f.truncate(2 << 30)
    os.mkdir(os.path.join(os.fsencode(root), b"bad\xff\xfefolder"))
    with open(os.path.join(os.fsencode(root), b"bad\xc0name.py"), "w") as f:
        f.write("def not_utf8(): pass\n")
    empty = root / "empty"
    empty.mkdir()
    for i in range(100000):
        open(empty / f"e{i}.py", "w").close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("kind", choices=["large", "hostile"])
    parser.add_argument("folder")
    parser.add_argument("--files", type=int, default=50000)
    args = parser.parse_args()
    if args.kind == "large":
        large(args.folder, args.files)
    else:
        hostile(args.folder)


if __name__ == "__main__":
    main()
