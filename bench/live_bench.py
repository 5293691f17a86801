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
  latency   the delay from the end of speech to the "final" line, minus the
            required pause and the 0.4 s grace.
Uses only public tools: pulseaudio, sox, flite, pocketsphinx_continuous.
"""
import argparse
import json
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import wave

RATE = 16000
CHUNK = RATE // 50  # 20 ms


class Server:
    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="px-bench-")
        for sub in ("home", "runtime", "config", "state"):
            os.makedirs(os.path.join(self.dir, sub))
        os.chmod(os.path.join(self.dir, "runtime"), 0o700)
        self.fifo = os.path.join(self.dir, "mic.fifo")
        self.socket = os.path.join(self.dir, "native")
        with open(os.path.join(self.dir, "server.pa"), "w") as f:
            f.write(f"load-module module-pipe-source source_name=mic file={self.fifo} "
                    f"format=s16le rate={RATE} channels=1\n"
                    "load-module module-null-sink sink_name=speaker\n"
                    "set-default-source mic\nset-default-sink speaker\n"
                    f"load-module module-native-protocol-unix socket={self.socket} auth-anonymous=1\n")
        self.client_conf = os.path.join(self.dir, "client.conf")
        with open(self.client_conf, "w") as f:
            f.write("autospawn = no\n")
        env = {"PATH": "/usr/bin:/bin", "HOME": os.path.join(self.dir, "home"),
               "XDG_RUNTIME_DIR": os.path.join(self.dir, "runtime"),
               "XDG_CONFIG_HOME": os.path.join(self.dir, "config"),
               "XDG_STATE_HOME": os.path.join(self.dir, "state"), "LANG": "C"}
        self.proc = subprocess.Popen(
            ["pulseaudio", "-n", "--system=no", "--daemonize=no", "--exit-idle-time=-1",
             "--use-pid-file=no", "--high-priority=no", "--realtime=no",
             "--log-target=file:" + os.path.join(self.dir, "server.log"),
             "-F", os.path.join(self.dir, "server.pa")],
            env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.time() + 10
        while not (os.path.exists(self.socket) and os.path.exists(self.fifo)):
            if time.time() > deadline:
                raise SystemExit("the audio server did not start")
            time.sleep(0.05)
        self.queue = []
        self.lock = threading.Lock()
        self.last_speech_end = None
        self.stopped = False
        self.writer = open(self.fifo, "wb", buffering=0)
        self.thread = threading.Thread(target=self._feed, daemon=True)
        self.thread.start()

    def env(self):
        e = dict(os.environ)
        e["PULSE_SERVER"] = "unix:" + self.socket
        e["PULSE_CLIENTCONFIG"] = self.client_conf
        return e

    def speak(self, pcm):
        """Queues 16-bit mono samples (bytes); silence is fed when idle."""
        with self.lock:
            self.queue.append(pcm)

    def _feed(self):
        silence = bytes(CHUNK * 2)
        next_at = time.monotonic()
        pending = b""
        while not self.stopped:
            with self.lock:
                if not pending and self.queue:
                    pending = self.queue.pop(0)
            if pending:
                chunk, pending = pending[:CHUNK * 2], pending[CHUNK * 2:]
                chunk = chunk.ljust(CHUNK * 2, b"\0")
                if not pending:
                    self.last_speech_end = time.monotonic() + CHUNK / RATE
            else:
                chunk = silence
            try:
                self.writer.write(chunk)
            except OSError:
                return
            next_at += CHUNK / RATE
            delay = next_at - time.monotonic()
            if delay > 0:
                time.sleep(delay)

    def close(self):
        self.stopped = True
        self.thread.join()
        self.proc.kill()
        self.proc.wait()
        shutil.rmtree(self.dir, ignore_errors=True)


def read_pcm(path):
    with wave.open(path) as w:
        assert w.getframerate() == RATE and w.getnchannels() == 1 and w.getsampwidth() == 2, path
        return w.readframes(w.getnframes())


def synthesise(text, workdir):
    raw = os.path.join(workdir, "raw.wav")
    out = os.path.join(workdir, "phrase.wav")
    subprocess.run(["flite", "-voice", "slt", "-t", text, "-o", raw], check=True)
    subprocess.run(["sox", raw, "-r", str(RATE), "-c", "1", "-b", "16", out], check=True)
    return trim_trailing_silence(read_pcm(out))


def trim_trailing_silence(pcm, threshold=300):
    """Cuts the quiet tail off 16-bit samples, so that the end of the
    samples is the end of speech."""
    import array
    samples = array.array("h", pcm)
    end = len(samples)
    while end > 0 and abs(samples[end - 1]) < threshold:
        end -= 1
    return samples[:end].tobytes()


class Listen:
    """A running px-listen whose output lines are timestamped."""

    def __init__(self, binary, server, args=()):
        self.started = time.monotonic()
        self.proc = subprocess.Popen([binary, *args], env=server.env(), stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.lines = []
        self.cond = threading.Condition()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for raw in self.proc.stdout:
            with self.cond:
                self.lines.append((time.monotonic(), json.loads(raw)))
                self.cond.notify_all()
        with self.cond:
            self.lines.append((time.monotonic(), None))
            self.cond.notify_all()

    def wait_for(self, kind, timeout=60):
        with self.cond:
            ok = self.cond.wait_for(
                lambda: any(e is None or e["type"] in (kind, "error") for _, e in self.lines), timeout)
            for at, e in self.lines:
                if e and e["type"] == kind:
                    return at, e
        raise SystemExit(f"no {kind} line (got {self.lines}, waited {ok})")

    def cpu_seconds(self):
        with open(f"/proc/{self.proc.pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def stop(self):
        try:
            self.proc.stdin.write(b"stop\n")
            self.proc.stdin.flush()
        except OSError:
            pass
        self.proc.wait(timeout=30)


def words(text):
    return re.findall(r"[^\W\d_']+(?:'[^\W\d_']*)*|'+", text.lower())


def required_pause(text, silence=2.2):
    continuers = {"and", "or", "but", "so", "because", "the", "a", "an", "to", "with", "of", "for",
                  "in", "on", "that", "which", "then", "um", "uh", "like", "also", "if", "when",
                  "where", "my", "your", "this", "is", "are", "should", "will", "can"}
    w = words(text)
    pause = silence
    if w and w[-1] in continuers:
        pause += pause
    if len(w) < 4:
        pause += 0.8
    return pause


def summary(values):
    return f"median {statistics.median(values):.3f} (min {min(values):.3f}, max {max(values):.3f}, n={len(values)})"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("--runs", type=int, default=7)
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="px-bench-data-")
    server = Server()
    try:
        tiny = os.path.join(work, "tiny.wav")
        subprocess.run(["sox", "-n", "-r", str(RATE), "-c", "1", "-b", "16", tiny, "trim", "0", "0.1"],
                       check=True)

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
        speech = b"".join(read_pcm(f"/usr/share/pocketsphinx/test/data/librivox/{n}.wav") for n in
                          ("sense_and_sensibility_01_austen_64kb-0870",
                           "sense_and_sensibility_01_austen_64kb-0920"))
        listen = Listen(args.binary, server, ["--silence", "10"])
        listen.wait_for("ready")
        time.sleep(3)
        c0, t0 = listen.cpu_seconds(), time.monotonic()
        server.speak(speech)
        time.sleep(len(speech) / 2 / RATE)
        c1, t1 = listen.cpu_seconds(), time.monotonic()
        listen.stop()
        print(f"CPU listening to speech:        {100 * (c1 - c0) / (t1 - t0):.1f} % of one core over {t1 - t0:.1f} s")

        # End of speech to final, less the required pause and the grace.
        phrase = synthesise("please open the project settings", work)
        delays = []
        for i in range(max(3, args.runs // 2)):
            listen = Listen(args.binary, server)
            listen.wait_for("ready")
            time.sleep(1.5)
            server.last_speech_end = None
            server.speak(phrase)
            at, final = listen.wait_for("final", timeout=30)
            listen.proc.wait(timeout=10)
            delays.append(at - server.last_speech_end - required_pause(final["text"]) - 0.4)
            print(f"  run {i + 1}: final {final['text']!r}")
        print(f"end of speech to final, less pause and grace (s): {summary(delays)}")
    finally:
        server.close()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
