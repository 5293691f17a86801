#!/bin/sh
# File transcription: `px-listen --file F` against `pocketsphinx_continuous
# -infile F` on the same recordings. Both are timed side by side in one
# hyperfine run per recording (whole process: model load included), and both
# transcripts are scored against the reference transcriptions.
#
# Then a long recording (the same recordings joined, twice: 68.8 s), which a
# machine of several cores decodes in pieces side by side: wall time and peak
# memory against the engine CLI, and the word error rates; given an earlier
# build as well, it is timed beside them and the word error rate between the
# two px-listens is printed.
#
# Usage: bench/file_bench.sh [PX_LISTEN] [RUNS] [PX_LISTEN_BEFORE]
#   PX_LISTEN         the built program (default: build/px-listen)
#   RUNS              timed runs of each command per recording (default: 5)
#   PX_LISTEN_BEFORE  an earlier build, timed beside it on the long recording
# Writes its working files to a temporary folder and prints a table, the
# overall wall-time ratio (px-listen / pocketsphinx_continuous) and both
# word error rates.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
px=${1:-$here/../build/px-listen}
runs=${2:-5}
before=${3:-}
data=/usr/share/pocketsphinx/test/data
refs="$data/librivox/transcription $data/cards/cards.transcription"
recordings="$data/librivox/*.wav $data/cards/*.wav"

[ -x "$px" ] || { echo "no px-listen at $px (build it, or give its path)"; exit 1; }
command -v hyperfine >/dev/null || { echo "hyperfine is not installed"; exit 1; }
command -v pocketsphinx_continuous >/dev/null || { echo "pocketsphinx_continuous is not installed"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# What px-listen (PROGRAM FILE) and the engine CLI (FILE) heard in a file, on one line.
px_heard() {
  "$1" --file "$2" </dev/null 2>/dev/null | python3 -c '
import json, sys
texts = [e.get("text", "") for e in map(json.loads, filter(str.strip, sys.stdin)) if e.get("type") == "final"]
print(" ".join(t for t in texts if t))'
}
cli_heard() {
  pocketsphinx_continuous -infile "$1" 2>/dev/null | tr '\n' ' ' | sed 's/ *$//'
}

# Transcripts, one line per recording in the "text (id)" form wer.py reads.
: >"$work/px.hyp"
: >"$work/ps.hyp"
for f in $recordings; do
  id=$(basename "$f" .wav)
  echo "$(px_heard "$px" "$f") ($id)" >>"$work/px.hyp"
  echo "$(cli_heard "$f") ($id)" >>"$work/ps.hyp"
done

# Wall time, the two commands alternating on each recording.
n=0
for f in $recordings; do
  n=$((n + 1))
  hyperfine --style none --warmup 1 --runs "$runs" --export-json "$work/time-$n.json" \
    --command-name px-listen "'$px' --file '$f' </dev/null >/dev/null 2>&1" \
    --command-name pocketsphinx_continuous "pocketsphinx_continuous -infile '$f' >/dev/null 2>&1" \
    >/dev/null
done

python3 - "$work" $recordings <<'EOF'
import json, os, sys
work, recordings = sys.argv[1], sys.argv[2:]
total = {"px-listen": 0.0, "pocketsphinx_continuous": 0.0}
print(f"{'recording':<46} {'px-listen s':>12} {'continuous s':>13} {'ratio':>6}")
for n, path in enumerate(recordings, 1):
    with open(os.path.join(work, f"time-{n}.json")) as f:
        results = {r["command"]: r for r in json.load(f)["results"]}
    px, ps = results["px-listen"]["median"], results["pocketsphinx_continuous"]["median"]
    total["px-listen"] += px
    total["pocketsphinx_continuous"] += ps
    print(f"{os.path.basename(path):<46} {px:>12.3f} {ps:>13.3f} {px / ps:>6.2f}")
px, ps = total["px-listen"], total["pocketsphinx_continuous"]
print(f"{'all (sum of medians)':<46} {px:>12.3f} {ps:>13.3f} {px / ps:>6.2f}")
EOF

echo
printf 'px-listen                %s\n' "$(python3 "$here/wer.py" "$work/px.hyp" $refs)"
printf 'pocketsphinx_continuous  %s\n' "$(python3 "$here/wer.py" "$work/ps.hyp" $refs)"

# The long recording.
echo
long="$work/long.wav"
sox $recordings $recordings "$long"
# Its reference: the recordings' references joined, in the same order.
PYTHONPATH="$here" python3 - "$work/long.ref" $refs -- $recordings $recordings <<'EOF'
import os, sys
from wer import read_utterances
out, rest = sys.argv[1], sys.argv[2:]
refs, paths = rest[:rest.index("--")], rest[rest.index("--") + 1:]
texts = {}
for ref in refs:
    texts.update(read_utterances(ref))
words = [" ".join(texts[os.path.basename(p)[:-4]]) for p in paths]
open(out, "w").write(" ".join(words) + " (long)\n")
EOF
echo "$(px_heard "$px" "$long") (long)" >"$work/long-px.hyp"
echo "$(cli_heard "$long") (long)" >"$work/long-ps.hyp"
set -- --command-name px-listen "'$px' --file '$long' </dev/null >/dev/null 2>&1" \
  --command-name pocketsphinx_continuous "pocketsphinx_continuous -infile '$long' >/dev/null 2>&1"
if [ -n "$before" ]; then
  echo "$(px_heard "$before" "$long") (long)" >"$work/long-before.hyp"
  set -- "$@" --command-name px-listen-before "'$before' --file '$long' </dev/null >/dev/null 2>&1"
fi
hyperfine --style none --warmup 1 --runs "$runs" --export-json "$work/long.json" "$@" >/dev/null

# Peak resident memory, the median of RUNS runs of each.
peak() {
  i=0
  while [ $i -lt "$runs" ]; do
    /usr/bin/time -f %M -o "$work/peak" "$@" </dev/null >/dev/null 2>&1
    cat "$work/peak"
    i=$((i + 1))
  done | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}
peak "$px" --file "$long" >"$work/long-px.peak"
peak pocketsphinx_continuous -infile "$long" >"$work/long-ps.peak"
if [ -n "$before" ]; then peak "$before" --file "$long" >"$work/long-before.peak"; fi

python3 - "$work" <<'EOF'
import json, os, sys
work = sys.argv[1]
with open(os.path.join(work, "long.json")) as f:
    results = {r["command"]: r for r in json.load(f)["results"]}
ps = results["pocketsphinx_continuous"]
ps_peak = int(open(os.path.join(work, "long-ps.peak")).read()) / 1024
print(f"{'long recording (68.8 s)':<28} {'wall s (median)':>16} {'ratio':>6} {'peak MiB':>9} {'ratio':>6}")
for name, key in (("px-listen", "px"), ("px-listen-before", "before"), ("pocketsphinx_continuous", "ps")):
    if name not in results:
        continue
    r = results[name]
    peak = int(open(os.path.join(work, f"long-{key}.peak")).read()) / 1024
    print(f"{name:<28} {r['median']:>16.3f} {r['median'] / ps['median']:>6.2f} {peak:>9.1f} {peak / ps_peak:>6.2f}")
EOF
echo
printf 'px-listen                %s\n' "$(python3 "$here/wer.py" "$work/long-px.hyp" "$work/long.ref")"
if [ -n "$before" ]; then
  printf 'px-listen-before         %s\n' "$(python3 "$here/wer.py" "$work/long-before.hyp" "$work/long.ref")"
fi
printf 'pocketsphinx_continuous  %s\n' "$(python3 "$here/wer.py" "$work/long-ps.hyp" "$work/long.ref")"
if [ -n "$before" ]; then
  sed 's/(long)$/(between)/' "$work/long-before.hyp" >"$work/between.ref"
  sed 's/(long)$/(between)/' "$work/long-px.hyp" >"$work/between.hyp"
  printf 'px-listen against px-listen-before  %s\n' "$(python3 "$here/wer.py" "$work/between.hyp" "$work/between.ref")"
fi
