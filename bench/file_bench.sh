#!/bin/sh
# File transcription: `px-listen --file F` against `pocketsphinx_continuous
# -infile F` on the same recordings. Both are timed side by side in one
# hyperfine run per recording (whole process: model load included), and both
# transcripts are scored against the reference transcriptions.
#
# Usage: bench/file_bench.sh [PX_LISTEN] [RUNS]
#   PX_LISTEN  the built program (default: build/px-listen)
#   RUNS       timed runs of each command per recording (default: 5)
# Writes its working files to a temporary folder and prints a table, the
# overall wall-time ratio (px-listen / pocketsphinx_continuous) and both
# word error rates.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
px=${1:-$here/../build/px-listen}
runs=${2:-5}
data=/usr/share/pocketsphinx/test/data
refs="$data/librivox/transcription $data/cards/cards.transcription"
recordings="$data/librivox/*.wav $data/cards/*.wav"

[ -x "$px" ] || { echo "no px-listen at $px (build it, or give its path)"; exit 1; }
command -v hyperfine >/dev/null || { echo "hyperfine is not installed"; exit 1; }
command -v pocketsphinx_continuous >/dev/null || { echo "pocketsphinx_continuous is not installed"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Transcripts, one line per recording in the "text (id)" form wer.py reads.
: >"$work/px.hyp"
: >"$work/ps.hyp"
for f in $recordings; do
  id=$(basename "$f" .wav)
  text=$("$px" --file "$f" </dev/null 2>/dev/null | python3 -c '
import json, sys
texts = [e.get("text", "") for e in map(json.loads, filter(str.strip, sys.stdin)) if e.get("type") == "final"]
print(" ".join(t for t in texts if t))')
  echo "$text ($id)" >>"$work/px.hyp"
  text=$(pocketsphinx_continuous -infile "$f" 2>/dev/null | tr '\n' ' ' | sed 's/ *$//')
  echo "$text ($id)" >>"$work/ps.hyp"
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
