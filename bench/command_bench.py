#!/usr/bin/env python3
"""What users say to a coding agent: end phrases, commands and noise.

Synthesises recordings with flite's voices kal16, slt, rms and awb from the
held-out commands (bench/held_out_commands.txt, never in the domain corpus),
adds noise with sox, and runs `px-listen --file` and
`pocketsphinx_continuous -infile` on the same recordings. Prints:

- end phrases: for each phrase and voice, how many commands followed by the
  phrase come out with the phrase at the end of the transcript;
- false ends: of the commands without an end phrase, how many come out
  ending in one;
- negated end phrases: each phrase after "don't", "do not" or "never" at the
  end of a command ("... don't send it"), how many come out ending the turn
  (none should) and how many with the negation and the phrase both heard;
- command word error rate, px-listen against pocketsphinx_continuous;
- noise: words heard in pink and white noise alone at -50 to -30 dBFS RMS,
  and the word error rate of the commands over pink noise at 20 dB
  signal-to-noise ratio and 12 dB quieter than normal, against clean;
- typing: words heard in key clicks alone, and the word error rate of the
  commands with key clicks from 1 s before to 5 s after them, as when the
  user types while speaking or straight after.

Usage: bench/command_bench.py PX_LISTEN [--per-phrase N] [--jobs N] [--skip-noise] [--skip-cli]
                               [--draws N] [--keep FOLDER [--reuse]] [--replay PX_LIVE_REPLAY]

With --replay, the end-phrase, plain and negated recordings are also heard
through the live decoding path (`px-live-replay`, a fresh decoder each),
which judges every result with the program's end-phrase rule as listening
does, with and without the words the recogniser held possible before a
phrase (`--without-readings`): the turns a phrase ended, of each kind.

Each command is mixed over --draws stretches of pink noise drawn apart (3
by default; F.pink20.wav, F.pink20-2.wav, ...), and the word error rate over
noise is over all of them, with each draw's beside it: from one draw to the
next the figure moved by up to 5 points (bench/trials/HISTORY.md).

With --reuse, the noisy and quieter recordings already in the --keep folder
are used as they are, so that two builds are compared on the same noise
(sox draws new noise on every run).
"""
import argparse
import concurrent.futures
import os
import subprocess
import tempfile
from pathlib import Path

from pxbench import (END_PHRASES, VOICES, continuous, ended_recordings, ends_in, held_out_commands,
                     key_clicks, mix_over_noise, mix_with_typing, noise, pink_suffix,
                     plain_recordings, px_listen, quieter, runs_on, speak, wer, wer_by_draw, words)


def live_verdicts(tool, extra, paths, jobs):
    """{path: (whether the program's rule ended the turn, the text heard)}
    through `px-live-replay`, a fresh decoder for each recording."""
    def chunk(group):
        out = subprocess.run([tool, *extra, *map(str, group)], capture_output=True, text=True).stdout
        rows = {}
        for line in out.splitlines():
            f = line.split("\t")
            if f[0] != "settled" and len(f) > 3:
                rows[Path(f[0])] = (float(f[3]) >= 0, f[2])
        return rows
    groups = [g for g in (paths[i::jobs * 4] for i in range(jobs * 4)) if g]
    verdict = {}
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        for rows in pool.map(chunk, groups):
            verdict.update(rows)
    return verdict


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("px_listen")
    parser.add_argument("--per-phrase", type=int, default=3,
                        help="commands per end phrase and voice (default 3)")
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--skip-noise", action="store_true")
    parser.add_argument("--skip-cli", action="store_true",
                        help="leave out pocketsphinx_continuous (for quick comparisons of settings)")
    parser.add_argument("--keep", help="keep the recordings in this folder")
    parser.add_argument("--draws", type=int, default=3,
                        help="stretches of pink noise each command is mixed over (default 3)")
    parser.add_argument("--reuse", action="store_true",
                        help="use the noise recordings already in the --keep folder")
    parser.add_argument("--replay", action="append",
                        help="also judge the end phrases through the live decoding path of this "
                             "px-live-replay, with and without the words held possible")
    args = parser.parse_args()
    if args.reuse and not args.keep:
        parser.error("--reuse needs --keep")
    if args.draws < 1:
        parser.error("--draws takes a count of 1 or more")
    px = os.path.abspath(args.px_listen)

    work = Path(args.keep) if args.keep else Path(tempfile.mkdtemp(prefix="px-command-bench-"))
    work.mkdir(parents=True, exist_ok=True)
    jobs = concurrent.futures.ThreadPoolExecutor(args.jobs)

    # Recordings: every command plain, and each end phrase after commands
    # taken in turn.
    plain, ended = plain_recordings(work), ended_recordings(work, args.per_phrase)
    synth = [(f"{c}", v, p) for v, c, p in plain] + [(f"{c} {ph}", v, p) for v, ph, c, p in ended]
    list(jobs.map(lambda a: speak(*a) if not a[2].exists() else None, synth))

    ours = dict(zip([p for *_, p in plain], jobs.map(lambda p: px_listen(px, p), [p for *_, p in plain])))
    theirs = {p: "" for *_, p in plain} if args.skip_cli else \
        dict(zip([p for *_, p in plain], jobs.map(continuous, [p for *_, p in plain])))
    heard = dict(zip([p for *_, p in ended], jobs.map(lambda p: px_listen(px, p), [p for *_, p in ended])))

    print("End phrases at the end of commands (hits / tries), by voice")
    print(f"{'phrase':<14}" + "".join(f"{v:>8}" for v in VOICES) + f"{'all':>9}")
    total_hits = total = 0
    misses = []
    for phrase in END_PHRASES:
        row, hits_all, tries_all = [], 0, 0
        for voice in VOICES:
            cases = [(c, p) for v, ph, c, p in ended if v == voice and ph == phrase]
            hits = 0
            for command, path in cases:
                if ends_in(heard[path]) == phrase:
                    hits += 1
                else:
                    misses.append(f"{voice}: '{command} {phrase}' -> '{heard[path]}'")
            row.append(f"{hits}/{len(cases)}")
            hits_all += hits
            tries_all += len(cases)
        total_hits += hits_all
        total += tries_all
        print(f"{phrase:<14}" + "".join(f"{r:>8}" for r in row) + f"{hits_all:>5}/{tries_all}")
    print(f"heard at the end: {total_hits}/{total} = {100.0 * total_hits / total:.1f} %")
    # Another end phrase heard in its place ("that is all" for "that's all")
    # still ends the turn, and the phrase is not part of the text.
    ends = sum(1 for *_, p in ended if ends_in(heard[p]))
    print(f"ending the turn (any end phrase at the end): {ends}/{total} = {100.0 * ends / total:.1f} %")

    false_ends = [(v, c, ours[p]) for v, c, p in plain if ends_in(ours[p])]
    print(f"\nFalse ends: {len(false_ends)}/{len(plain)} commands without an end phrase "
          f"came out ending in one")
    for v, c, t in false_ends:
        print(f"  {v}: '{c}' -> '{t}'")

    # Negated phrases: one command per phrase and voice, the negations in turn.
    negated = []
    for voice in VOICES:
        for n, phrase in enumerate(END_PHRASES):
            negation = ["don't", "do not", "never"][n % 3]
            command = held_out_commands()[n % len(held_out_commands())]
            negated.append((voice, f"{command} {negation} {phrase}", negation, phrase,
                            work / f"{voice}-negated-{n:03d}.wav"))
    list(jobs.map(lambda a: speak(a[1], a[0], a[4]) if not a[4].exists() else None, negated))
    negated_heard = list(jobs.map(lambda a: px_listen(px, a[4]), negated))
    ended_by = [(a, t) for a, t in zip(negated, negated_heard) if ends_in(t)]
    both = sum(1 for a, t in zip(negated, negated_heard)
               if t.lower().rstrip(" .!").endswith(f"{a[2]} {a[3]}"))
    print(f"\nNegated end phrases: {len(ended_by)}/{len(negated)} ended the turn; "
          f"{both}/{len(negated)} came out with the negation and the phrase both heard")
    for a, t in ended_by:
        print(f"  {a[0]}: '{a[1]}' -> '{t}'")

    # The same recordings through the live decoding path, which judges each
    # result with the program's end-phrase rule as listening does: the rule
    # there also hears what the recogniser held possible before a phrase.
    for tool in args.replay or []:
        for extra in ([], ["--without-readings"]):
            verdict = live_verdicts(tool, extra, [p for *_, p in plain] + [p for *_, p in ended] +
                                    [a[4] for a in negated], args.jobs)
            ended_live = [(v, ph, c, p) for v, ph, c, p in ended if verdict[p][0]]
            false_live = [(v, c, p) for v, c, p in plain if verdict[p][0]]
            negated_live = [a for a in negated if verdict[a[4]][0]]
            print(f"\nLive decoding path ({tool}{' ' + ' '.join(extra) if extra else ''}): "
                  f"end phrases ending the turn {len(ended_live)}/{len(ended)}, "
                  f"false ends {len(false_live)}/{len(plain)}, "
                  f"negated phrases ending the turn {len(negated_live)}/{len(negated)}")
            for a in negated_live:
                print(f"  negated {a[0]}: '{a[1]}' -> '{verdict[a[4]][1]}'")
            for v, c, p in false_live:
                print(f"  false end {v}: '{c}' -> '{verdict[p][1]}'")
            for v, ph, c, p in ended:
                if not verdict[p][0]:
                    print(f"  missed {v}: '{c} {ph}' -> '{verdict[p][1]}'")

    ours_wer = wer([(c, ours[p]) for _, c, p in plain])
    theirs_wer = wer([(c, theirs[p]) for _, c, p in plain])
    print(f"\nCommand word error rate ({len(plain)} recordings)")
    print(f"  px-listen                {ours_wer:.1f} %")
    print(f"  pocketsphinx_continuous  {theirs_wer:.1f} %")
    print(f"  ratio                    {ours_wer / max(theirs_wer, 1e-9):.2f}")
    for voice in VOICES:
        o = wer([(c, ours[p]) for v, c, p in plain if v == voice])
        t = wer([(c, theirs[p]) for v, c, p in plain if v == voice])
        print(f"    {voice:<6} {o:5.1f} % against {t:5.1f} %")

    if misses:
        print("\nEnd phrases missed:")
        for m in misses:
            print("  " + m)

    if args.skip_noise:
        return
    print("\nNoise alone (5 s): words heard by px-listen")
    print(f"{'level dBFS RMS':<16}{'pink':>30}{'white':>30}")
    for level in (-50, -45, -40, -35, -30):
        row = []
        for kind in ("pink", "white"):
            path = work / f"noise-{kind}{-level}.wav"
            if not (args.reuse and path.exists()):
                noise(kind, 5, level, path)
            text = px_listen(px, path)
            row.append(f"{len(words(text))} {text[:24]!r}")
        print(f"{level:<16}{row[0]:>30}{row[1]:>30}")

    typing_alone = work / "typing-alone.wav"
    if not (args.reuse and typing_alone.exists()):
        key_clicks(10, 0, typing_alone)
    text = px_listen(px, typing_alone)
    print(f"{'typing (10 s)':<16}{len(words(text))} {text[:24]!r}")

    noisy, soft, typed = [], [], []
    for i, (voice, command, path) in enumerate(plain):
        s = path.with_suffix(".soft12.wav")
        if not (args.reuse and s.exists()):
            quieter(path, 12, s)
        soft.append((command, s))
        k = path.with_suffix(".typing.wav")
        if not (args.reuse and k.exists()):
            mix_with_typing(path, i + 1, k)
        typed.append((command, k))
        for draw in range(args.draws):
            n = path.with_suffix(pink_suffix(draw))
            if not (args.reuse and n.exists()):
                mix_over_noise(path, 20, n)
            noisy.append((draw, command, n))
    noisy_text = list(jobs.map(lambda a: px_listen(px, a[2]), noisy))
    soft_text = list(jobs.map(lambda a: px_listen(px, a[1]), soft))
    typed_text = list(jobs.map(lambda a: px_listen(px, a[1]), typed))
    print(f"\nCommands over pink noise, quieter and with typing ({len(plain)} recordings each), "
          "px-listen WER")
    print(f"  clean                     {ours_wer:.1f} %")
    print(f"  pink noise, 20 dB SNR     "
          + wer_by_draw([(d, c, t) for (d, c, _), t in zip(noisy, noisy_text)]))
    print(f"  12 dB quieter             {wer([(c, t) for (c, _), t in zip(soft, soft_text)]):.1f} %")
    print(f"  12 dB quieter, empty      {sum(1 for t in soft_text if not t.strip())} of {len(soft)}")
    typed_wer = wer([(c, t) for (c, _), t in zip(typed, typed_text)])
    print(f"  typing around it          {typed_wer:.1f} %")
    print(f"  typing, words after it    "
          f"{sum(1 for (c, _), t in zip(typed, typed_text) if runs_on(c, t))} of {len(typed)}")


if __name__ == "__main__":
    main()
