#!/usr/bin/env python3
"""A whole turn of continuous dictation: px-listen listens to a private
PulseAudio server's virtual microphone for the full 180 s while recorded
speech (with the short pauses of reading aloud) plays into it.

  bench/dictation_bench.py BUILD/px-listen

Measures, in one run:
  cpu      CPU seconds px-listen used from ready to final, as a percentage
           of one core, and against pocketsphinx_continuous -infile decoding
           the same recording (ratio of CPU seconds);
  memory   px-listen's peak resident memory 30 s into the turn and at its
           end (ratio), and pocketsphinx_continuous's on the recording;
  keeps up the final's arrival after the 180 s limit and how much of the
           speech its text holds (words, against pocketsphinx_continuous).
Uses only public tools: pulseaudio, sox, pocketsphinx_continuous, /usr/bin/time.
"""
import argparse
import os
import re
import subprocess
import tempfile
import time

from pxbench import CARDS, LIBRIVOX, RATE, Listen, Server, read_pcm

CLIPS = LIBRIVOX + CARDS
TURN = 180.0


def dictation(workdir, seconds):
    """Clips one after another, each followed by 0.6 s of silence, until
    `seconds` of audio: raw 16-bit mono bytes and a WAV of the same."""
    pause = bytes(int(0.6 * RATE) * 2)
    pieces = []
    for clip in CLIPS:
        out = os.path.join(workdir, clip.name)
        subprocess.run(["sox", str(clip), "-r", str(RATE), "-c", "1", "-b", "16", out], check=True)
        pieces.append(read_pcm(out) + pause)
    audio = b""
    while len(audio) < seconds * RATE * 2:
        for piece in pieces:
            audio += piece
    audio = audio[:int(seconds * RATE) * 2]
    wav = os.path.join(workdir, "dictation.wav")
    subprocess.run(["sox", "-t", "raw", "-r", str(RATE), "-c", "1", "-b", "16", "-e", "signed-integer",
                    "-", wav], input=audio, check=True)
    return audio, wav


def peak_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        return int(re.search(r"VmHWM:\s+(\d+)", f.read()).group(1))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    args = parser.parse_args()
    workdir = tempfile.mkdtemp(prefix="px-dictation-")
    audio, wav = dictation(workdir, TURN + 15)

    # The engine's own tool on the same recording, whole process.
    timed = subprocess.run(["/usr/bin/time", "-f", "%U %S %M", "pocketsphinx_continuous", "-infile", wav],
                           capture_output=True, text=True)
    user, system, cli_peak = timed.stderr.strip().splitlines()[-1].split()
    cli_cpu = float(user) + float(system)
    cli_words = len(" ".join(l for l in timed.stdout.splitlines() if l.strip()).split())

    server = Server()
    try:
        listen = Listen(args.binary, server)
        ready_at, _ = listen.wait_for("ready", timeout=30)
        cpu_at_ready = listen.cpu_seconds()
        server.speak(audio)
        time.sleep(30 - (time.monotonic() - ready_at))
        peak_30 = peak_kib(listen.proc.pid)
        while listen.proc.poll() is None and time.monotonic() - ready_at < TURN + 0.2:
            time.sleep(0.1)
            peak_end = peak_kib(listen.proc.pid)
            cpu_end = listen.cpu_seconds()
        final_at, final = listen.wait_for("final", timeout=30)
        listen.proc.wait(timeout=30)
    finally:
        server.close()

    cpu = cpu_end - cpu_at_ready
    turn = final_at - ready_at
    print(f"turn: ready to final {turn:.2f} s (limit {TURN:.0f} s + 0.4 s grace)")
    print(f"cpu: px-listen {cpu:.1f} s over the turn = {100 * cpu / TURN:.1f} % of one core; "
          f"pocketsphinx_continuous -infile on the same {TURN + 15:.0f} s: {cli_cpu:.1f} s; "
          f"ratio (per second of audio) {(cpu / TURN) / (cli_cpu / (TURN + 15)):.2f}")
    print(f"memory: px-listen peak {peak_30 / 1024:.1f} MiB at 30 s, {peak_end / 1024:.1f} MiB at "
          f"{TURN:.0f} s (ratio {peak_end / peak_30:.3f}); pocketsphinx_continuous peak "
          f"{int(cli_peak) / 1024:.1f} MiB")
    print(f"text: px-listen final {len(final['text'].split())} words for {TURN:.0f} s; "
          f"pocketsphinx_continuous {cli_words} words for {TURN + 15:.0f} s "
          f"({cli_words * TURN / (TURN + 15):.0f} per {TURN:.0f} s)")


if __name__ == "__main__":
    main()
