"""What the Python benches share: running px-listen and the engine CLI,
recordings (the engine's test data, flite's voices, noise and key clicks
mixed in with sox), word error rates, the held-out commands, and a private
PulseAudio server whose default source is a virtual microphone.

The benches in this folder import it directly (a script's own folder is on
Python's path). The trials in bench/trials/ are run with the folder named:
`PYTHONPATH=bench python3 bench/trials/NAME.py ...`.

The end phrases are the program's own list (`kEndPhrases` in
turn/end_phrase.h, read by resources/end_phrases.py), not copied here.
"""
import array
import concurrent.futures
import json
import math
import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import wave
from pathlib import Path

from wer import edit_counts

HERE = Path(__file__).resolve().parent
SOURCE = HERE.parent
sys.path.insert(0, str(SOURCE / "resources"))
import end_phrases  # noqa: E402
RATE = 16000

# The engine's test recordings and their reference transcriptions.
DATA = Path("/usr/share/pocketsphinx/test/data")
LIBRIVOX = [DATA / f"librivox/sense_and_sensibility_01_austen_64kb-0{n}.wav"
            for n in ("870", "880", "890", "920", "930")]
CARDS = [DATA / f"cards/00{n}.wav" for n in range(1, 6)]
REFERENCES = [DATA / "librivox/transcription", DATA / "cards/cards.transcription"]

VOICES = ["kal16", "slt", "rms", "awb"]


# Running commands -----------------------------------------------------------

def run(command, **kw):
    """Runs `command` (arguments are turned into strings), failing on a
    non-zero exit status; its output is captured as text."""
    return subprocess.run([str(a) for a in command], check=True, capture_output=True, text=True,
                          **kw)


def px_listen(px, path):
    """The text of `px-listen --file path`'s final line."""
    out = subprocess.run([str(px), "--file", str(path)], capture_output=True, text=True,
                         stdin=subprocess.DEVNULL, timeout=300).stdout
    for line in out.splitlines():
        event = json.loads(line)
        if event.get("type") == "final":
            return event.get("text", "")
        if event.get("type") == "error":
            raise SystemExit(f"px-listen failed on {path}: {event.get('message')}")
    raise SystemExit(f"px-listen gave no final line on {path}")


def continuous(path):
    """What `pocketsphinx_continuous -infile path` heard, its utterances joined."""
    out = subprocess.run(["pocketsphinx_continuous", "-infile", str(path)], capture_output=True,
                         text=True, timeout=300).stdout
    return " ".join(line.strip() for line in out.splitlines() if line.strip())


# Word error rates ------------------------------------------------------------

def words(text):
    return re.sub(r"[^a-z' ]", " ", text.lower()).split()


def wer(pairs):
    """Word error rate, in percent, of (reference, heard) pairs, scored with
    bench/wer.py's minimum edit alignment."""
    errors = sum(sum(edit_counts(words(ref), words(hyp))) for ref, hyp in pairs)
    total = sum(len(words(ref)) for ref, _ in pairs)
    return 100.0 * errors / max(total, 1)


def wer_by_draw(results):
    """The word error rate of (draw, reference, heard) triples over all draws,
    with each draw's beside it, as printed."""
    draws = sorted({d for d, _, _ in results})
    each = [wer([(r, h) for d, r, h in results if d == k]) for k in draws]
    overall = wer([(r, h) for _, r, h in results])
    return f"{overall:.1f} % ({len(draws)} draws: " + ", ".join(f"{w:.1f}" for w in each) + ")"


def runs_on(command, heard):
    """Whether `heard` goes on with other words after the command's last word."""
    ref, hyp = words(command), words(heard)
    return bool(ref) and ref[-1] in hyp[:-1] and hyp[-1] != ref[-1]


# End phrases, from the program's source ----------------------------------------

END_PATTERN = end_phrases.PATTERN
# The phrases, in the program's order, and the words that negate them.
END_PHRASES = list(end_phrases.PHRASES)
END_NEGATIONS = list(end_phrases.NEGATIONS)


def ends_in(text):
    """The end phrase that `text` ends in, as the program decides it (lower
    case; a negated one ends nothing), or None."""
    return end_phrases.ends_in(text)


# Held-out commands and their recordings ----------------------------------------

def held_out_commands():
    """The commands of bench/held_out_commands.txt, in order."""
    return [line.strip() for line in (HERE / "held_out_commands.txt").read_text().splitlines()
            if line.strip() and not line.startswith("#")]


def plain_recordings(folder):
    """(voice, command, path) of each held-out command in each voice, without
    an end phrase, as named in `folder`."""
    return [(voice, command, Path(folder) / f"{voice}-plain-{i:02d}.wav")
            for voice in VOICES for i, command in enumerate(held_out_commands())]


def ended_recordings(folder, per_phrase=3):
    """(voice, phrase, command, path) of the commands followed by an end
    phrase: each phrase after `per_phrase` commands per voice, the commands
    taken in turn, as named in `folder`."""
    commands, out = held_out_commands(), []
    for voice in VOICES:
        n = 0
        for phrase in END_PHRASES:
            for _ in range(per_phrase):
                command = commands[n % len(commands)]
                n += 1
                out.append((voice, phrase, command, Path(folder) / f"{voice}-end-{n:03d}.wav"))
    return out


def pink_suffix(draw):
    """The name ending of a command's recording over its `draw`th stretch of noise."""
    return ".pink20.wav" if draw == 0 else f".pink20-{draw + 1}.wav"


# Making recordings ------------------------------------------------------------

def speak(text, voice, out):
    """`text` in flite's `voice`, as 16-bit 16 kHz mono WAV at `out`."""
    out = Path(out)
    raw = out.with_suffix(".raw.wav")
    run(["flite", "-voice", voice, "-t", text, "-o", raw])
    run(["sox", raw, "-r", RATE, "-c", "1", "-b", "16", out])
    raw.unlink()


def rms_db(path):
    stat = run(["sox", path, "-n", "stat"]).stderr
    rms = float(re.search(r"RMS\s+amplitude:\s+([0-9.e-]+)", stat).group(1))
    return 20 * math.log10(max(rms, 1e-9))


def speech_rms_db(path):
    """RMS of the speech only: the recording without its silent stretches."""
    trimmed = Path(path).with_suffix(".speech.wav")
    run(["sox", path, trimmed, "silence", "1", "0.05", "1%", "-1", "0.1", "1%"])
    level = rms_db(trimmed)
    trimmed.unlink()
    return level


def noise(kind, seconds, level_db, out):
    """Pink or white noise at an RMS level in dBFS."""
    out = Path(out)
    run(["sox", "-n", "-r", RATE, "-c", "1", "-b", "16", out, "synth", seconds, kind + "noise",
         "vol", "0.5"])
    scaled = out.with_suffix(".scaled.wav")
    run(["sox", out, scaled, "gain", f"{level_db - rms_db(out):.2f}"])
    scaled.replace(out)


def mix_over(speech, before, after, make_bed, out):
    """`speech` with `before` and `after` seconds of quiet around it, mixed
    with a bed of as long made by `make_bed(seconds, path)`."""
    out = Path(out)
    padded = out.with_suffix(".padded.wav")
    run(["sox", speech, padded, "pad", before, after])
    bed = out.with_suffix(".bed.wav")
    make_bed(float(run(["soxi", "-D", padded]).stdout), bed)
    run(["sox", "-m", padded, bed, out])
    padded.unlink()
    bed.unlink()


def mix_over_noise(speech, snr_db, out):
    """`speech` over pink noise `snr_db` below the speech's level, with 1 s of
    noise before and after it."""
    level = speech_rms_db(speech) - snr_db
    mix_over(speech, 1, 1, lambda seconds, bed: noise("pink", seconds, level, bed), out)


def babble_bed(folder, sentences):
    """A long recording of four of flite's voices reading `sentences` at
    once, each from another point of them: a room of people talking, as
    noise. Made once in `folder`, then reused."""
    bed = Path(folder) / "babble-bed.wav"
    if bed.exists():
        return bed
    streams = []
    for k, voice in enumerate(VOICES):
        shift = k * len(sentences) // len(VOICES)
        path = Path(folder) / f"babble-{voice}.wav"
        speak(". ".join(sentences[shift:] + sentences[:shift]), voice, path)
        streams.append(path)
    run(["sox", "-m", *streams, bed, "norm", "-3"])
    for path in streams:
        path.unlink()
    return bed


def mix_condition(speech, condition, bed, seed, out, before=1.0, after=1.0):
    """`speech` with `before` and `after` seconds around it, over the noise of
    `condition`: "clean" (digital silence around it), "pinkN" (pink noise N
    dB below the speech's level) or "babbleN" (a stretch of the babble `bed`
    chosen by `seed`, N dB below)."""
    out = Path(out)
    if condition == "clean":
        run(["sox", speech, out, "pad", before, after])
        return
    kind, snr = re.fullmatch(r"(pink|babble)(\d+)", condition).groups()
    level = speech_rms_db(speech) - int(snr)

    def make_bed(seconds, path):
        if kind == "pink":
            noise("pink", seconds, level, path)
            return
        start = random.Random(seed).uniform(0, float(run(["soxi", "-D", bed]).stdout) - seconds - 1)
        cut = Path(path).with_suffix(".cut.wav")
        run(["sox", bed, cut, "trim", f"{start:.3f}", f"{seconds:.3f}"])
        run(["sox", cut, path, "gain", f"{level - rms_db(cut):.2f}"])
        cut.unlink()
    mix_over(speech, before, after, make_bed, out)


def write_wav(samples, out, rate=RATE):
    """Samples in [-1, 1] as 16-bit mono WAV."""
    with wave.open(str(out), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        pcm = array.array("h", (int(max(-1.0, min(1.0, v)) * 32767) for v in samples))
        if sys.byteorder == "big":
            pcm.byteswap()
        w.writeframes(pcm.tobytes())


def key_clicks(seconds, seed, out):
    """Typing on a keyboard near the microphone, as 16-bit 16 kHz audio:
    bursts of noise a few milliseconds long, 3 to 12 a second, of varying
    strength (peaks near -10 dBFS, about -40 dBFS RMS overall). The same
    seed gives the same clicks."""
    draw = random.Random(seed)
    samples = [0.0] * int(seconds * RATE)
    t = 0.3
    while t < seconds - 0.1:
        start, strength = int(t * RATE), 0.15 * draw.uniform(0.5, 1.0)
        for i in range(min(int(0.02 * RATE), len(samples) - start)):
            samples[start + i] += strength * draw.gauss(0, 1) * math.exp(-i / (0.003 * RATE))
        t += draw.uniform(0.08, 0.3)
    write_wav(samples, out)


def mix_with_typing(speech, seed, out):
    """`speech` with key clicks from 1 s before it to 5 s after it."""
    mix_over(speech, 1, 5, lambda seconds, bed: key_clicks(seconds, seed, bed), out)


def quieter(speech, db, out):
    run(["sox", speech, out, "gain", f"-{db}"])


def read_pcm(path):
    """The samples of a 16-bit 16 kHz mono WAV, as bytes."""
    with wave.open(str(path)) as w:
        assert w.getframerate() == RATE and w.getnchannels() == 1 and w.getsampwidth() == 2, path
        return w.readframes(w.getnframes())


def trim_trailing_silence(pcm, threshold=300):
    """Cuts the quiet tail off 16-bit samples, so that the end of the
    samples is the end of speech."""
    samples = array.array("h", pcm)
    end = len(samples)
    while end > 0 and abs(samples[end - 1]) < threshold:
        end -= 1
    return samples[:end].tobytes()


def in_groups(work, paths, jobs, per_job=1):
    """`work` (a list of paths to a dict) over `paths` in jobs * per_job
    interleaved groups, `jobs` at a time: one process a group, not a
    recording, and the groups even however the recordings are ordered. The
    dicts merged."""
    count = jobs * per_job
    groups = [paths[i::count] for i in range(count)]
    merged = {}
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        for rows in pool.map(work, [g for g in groups if g]):
            merged.update(rows)
    return merged


# Figures -------------------------------------------------------------------------

def summary(values):
    return (f"median {statistics.median(values):.3f} (min {min(values):.3f}, "
            f"max {max(values):.3f}, n={len(values)})")


def cpu_seconds(pid):
    """User and system CPU seconds of a process (all its threads), from /proc."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


# A private audio server and a live px-listen -------------------------------------

CHUNK = RATE // 50  # 20 ms


class Server:
    """A private PulseAudio server whose default source is a virtual
    microphone: a FIFO fed at real-time pace from `speak`, zeros when idle.
    `last_speech_end` is when the last queued sample reached the FIFO."""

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
                self.proc.kill()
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


class Listen:
    """A running px-listen on `server`'s microphone, whose output lines are
    kept with the time each arrived."""

    def __init__(self, binary, server, args=()):
        self.started = time.monotonic()
        self.proc = subprocess.Popen([str(binary), *args], env=server.env(), stdin=subprocess.PIPE,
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
        """(arrival, event) of the first line of type `kind`."""
        with self.cond:
            ok = self.cond.wait_for(
                lambda: any(e is None or e["type"] in (kind, "error") for _, e in self.lines), timeout)
            for at, e in self.lines:
                if e and e["type"] == kind:
                    return at, e
        raise SystemExit(f"no {kind} line (got {self.lines}, waited {ok})")

    def events(self, kind):
        """(arrival, event) of every line of type `kind` so far."""
        with self.cond:
            return [(at, e) for at, e in self.lines if e and e["type"] == kind]

    def cpu_seconds(self):
        return cpu_seconds(self.proc.pid)

    def stop(self):
        try:
            self.proc.stdin.write(b"stop\n")
            self.proc.stdin.flush()
        except OSError:
            pass
        self.proc.wait(timeout=30)
