#!/usr/bin/env python3
"""Live-listening benchmarks of px-listen, run against a private PulseAudio
server whose default source is a virtual microphone fed from this script.

  bench/live_bench.py BUILD/px-listen [--runs N]

Measures, in one run:
  ready     time from start to the "ready" line, against the time
            pocketsphinx_continuous takes to load its model (it is given a
            0.1 s file, so its whole run is the load), as a ratio per pair;
  cpu       CPU used by px-listen while it listens to silence and to speech,
            as a percentage of one core;
  end       a synthesised phrase is spoken once; from the end of its speech
            (its last sample above a small threshold) to the last "partial"
            line, which is the transcript's last change: how late the
            recogniser catches up with the speech. Then what the program
            waited from that change to its "final" line (its pause for that
            transcript, the timer's next tick and the grace), as measured:
            the bench holds no copy of the program's rules.
Uses only public tools: pulseaudio, sox, flite, pocketsphinx_continuous.
"""
import argparse
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

from pxbench import (LIBRIVOX, RATE, Listen, Server, read_pcm, run, speak, summary,
                     trim_trailing_silence)

PHRASE = "please open the project settings"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("--runs", type=int, default=7)
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="px-bench-data-")
    server = Server()
    try:
        tiny = Path(work) / "tiny.wav"
        run(["sox", "-n", "-r", RATE, "-c", "1", "-b", "16", tiny, "trim", "0", "0.1"])

        # Start-up: ready against the engine's own model load, alternating.
        ours, theirs, ratios = [], [], []
        for i in range(args.runs + 1):
            listen = Listen(args.binary, server)
            at, _ = listen.wait_for("ready")
            ready = at - listen.started
            listen.stop()
            t0 = time.monotonic()
            subprocess.run(["pocketsphinx_continuous", "-infile", tiny], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, check=True)
            load = time.monotonic() - t0
            if i == 0:
                continue  # warm-up
            ours.append(ready)
            theirs.append(load)
            ratios.append(ready / load)
        print(f"start to ready (s):             {summary(ours)}")
        print(f"pocketsphinx model load (s):    {summary(theirs)}")
        print(f"ratio ready/load:               {summary(ratios)}")

        # CPU while listening to silence, after the model has loaded.
        listen = Listen(args.binary, server)
        listen.wait_for("ready")
        time.sleep(3)
        c0, t0 = listen.cpu_seconds(), time.monotonic()
        time.sleep(8)
        c1, t1 = listen.cpu_seconds(), time.monotonic()
        listen.stop()
        print(f"CPU listening to silence:       {100 * (c1 - c0) / (t1 - t0):.1f} % of one core over {t1 - t0:.1f} s")

        # CPU while listening to speech.
        speech = b"".join(read_pcm(LIBRIVOX[i]) for i in (0, 3))
        listen = Listen(args.binary, server, ["--silence", "10"])
        listen.wait_for("ready")
        time.sleep(3)
        c0, t0 = listen.cpu_seconds(), time.monotonic()
        server.speak(speech)
        time.sleep(len(speech) / 2 / RATE)
        c1, t1 = listen.cpu_seconds(), time.monotonic()
        listen.stop()
        print(f"CPU listening to speech:        {100 * (c1 - c0) / (t1 - t0):.1f} % of one core over {t1 - t0:.1f} s")

        # The end of speech: to the transcript's last change, and from it to
        # the final line, as the program waited.
        phrase_wav = Path(work) / "phrase.wav"
        speak(PHRASE, "slt", phrase_wav)
        phrase = trim_trailing_silence(read_pcm(phrase_wav))
        lags, waits, totals = [], [], []
        for i in range(max(3, args.runs // 2)):
            listen = Listen(args.binary, server)
            listen.wait_for("ready")
            time.sleep(1.5)
            server.last_speech_end = None
            server.speak(phrase)
            at, final = listen.wait_for("final", timeout=30)
            listen.proc.wait(timeout=10)
            partials = listen.events("partial")
            if not partials:
                raise SystemExit(f"run {i + 1}: no partial line before the final {final!r}")
            changed = partials[-1][0]
            lags.append(changed - server.last_speech_end)
            waits.append(at - changed)
            totals.append(at - server.last_speech_end)
            print(f"  run {i + 1}: final {final['text']!r}")
        print(f"end of speech to last change (s):       {summary(lags)}")
        print(f"last change to final, as waited (s):    {summary(waits)}")
        print(f"end of speech to final (s):             {summary(totals)}")
    finally:
        server.close()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
