#!/bin/sh
# Builds the domain language model from the corpus: a trigram model with
# improved Kneser-Ney smoothing (IRSTLM), converted to the engine's binary
# format (sphinxbase). With a class TAG (the names model), the model keeps
# the likelihood of that class alone (class_only.py).
#
# Usage: build_model.sh CORPUS OUTPUT.lm.bin WORK_FOLDER [TAG]
set -eu
corpus=$1
output=$2
work=$3
tag=${4:-}
IRSTLM=${IRSTLM:-/usr/lib/irstlm}
export IRSTLM
bin=$IRSTLM/bin

rm -rf "$work"
mkdir -p "$work" "$(dirname "$output")"
"$bin/add-start-end.sh" <"$corpus" >"$work/corpus.se"
"$bin/build-lm.sh" -i "$work/corpus.se" -n 3 -k 1 -s improved-kneser-ney \
  -t "$work/stat" -o "$work/domain.ilm.gz" >"$work/build-lm.log" 2>&1 ||
  { cat "$work/build-lm.log" >&2; exit 1; }
"$bin/compile-lm" --text=yes "$work/domain.ilm.gz" "$work/domain.arpa" >"$work/compile-lm.log" 2>&1 ||
  { cat "$work/compile-lm.log" >&2; exit 1; }
if [ -n "$tag" ]; then
  "${PYTHON3:-python3}" "$(dirname "$0")/class_only.py" "$tag" <"$work/domain.arpa" >"$work/class.arpa"
  mv "$work/class.arpa" "$work/domain.arpa"
fi
sphinx_lm_convert -i "$work/domain.arpa" -ifmt arpa -o "$output.tmp" -ofmt bin >"$work/convert.log" 2>&1 ||
  { cat "$work/convert.log" >&2; exit 1; }
mv "$output.tmp" "$output"
