#!/usr/bin/env python3
"""What --workspace costs at start-up and over a short file, against the same
build without it, in one run.

  bench/workspace_bench.py BUILD/px-listen WORKSPACE [--runs N] [--file WAV]

- ready: start to the "ready" line against a private PulseAudio server
  (bench/pxbench.py's), without and with `--workspace WORKSPACE`, in turn,
  after one warm-up pair; medians and the ratio of the medians;
- file: the whole run of `--file WAV` (a 3 s request, synthesised with
  flite's slt voice when not given), without and with the option, in turn:
  median wall time and median peak memory (/usr/bin/time -f %M, the
  largest single process);
- one run with the option on the hostile tree is its own check: one
  terminal line and exit.
Make the workspaces with bench/workspace_tree.py; what the scan itself costs
(bytes, seconds) is printed by px-workspace-scan (bench/workspace_scan.cc).
"""
import argparse
import statistics
import subprocess
import tempfile
import time
from pathlib import Path

from pxbench import Listen, Server, run


def timed_file_run(binary, wav, extra):
    t0 = time.monotonic()
    done = subprocess.run(["/usr/bin/time", "-f", "%M", str(binary), "--file", str(wav), *extra],
                          capture_output=True, text=True, check=False)
    wall = time.monotonic() - t0
    lines = done.stdout.strip().splitlines()
    if len(lines) != 1 or '"final"' not in lines[0]:
        raise SystemExit(f"unexpected output {lines!r}")
    return wall, int(done.stderr.strip().splitlines()[-1]) / 1024.0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("workspace")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--file")
    args = parser.parse_args()
    work = Path(tempfile.mkdtemp(prefix="px-bench-ws-"))
    wav = Path(args.file) if args.file else work / "request.wav"
    if not args.file:
        run(["flite", "-voice", "slt", "-t", "rename fetch avatar url to load avatar url in the service",
             "-o", str(wav)])
    with_ws = ["--workspace", args.workspace]

    server = Server()
    try:
        ready = {"without": [], "with": []}
        for i in range(args.runs + 1):
            for name, extra in (("without", []), ("with", with_ws)):
                listen = Listen(args.binary, server, extra)
                at, _ = listen.wait_for("ready")
                listen.stop()
                if i > 0:
                    ready[name].append(at - listen.started)
    finally:
        server.close()

    wall = {"without": [], "with": []}
    peak = {"without": [], "with": []}
    for i in range(args.runs + 1):
        for name, extra in (("without", []), ("with", with_ws)):
            seconds, mib = timed_file_run(args.binary, wav, extra)
            if i > 0:
                wall[name].append(seconds)
                peak[name].append(mib)

    med = statistics.median
    print(f"ready, without: {med(ready['without']):.3f} s  with: {med(ready['with']):.3f} s  "
          f"ratio {med(ready['with']) / med(ready['without']):.2f}")
    print(f"file run, without: {med(wall['without']):.3f} s  with: {med(wall['with']):.3f} s  "
          f"ratio {med(wall['with']) / med(wall['without']):.2f}")
    print(f"peak memory, without: {med(peak['without']):.1f} MiB  with: {med(peak['with']):.1f} MiB  "
          f"more: {med(peak['with']) - med(peak['without']):.1f} MiB")


if __name__ == "__main__":
    main()
