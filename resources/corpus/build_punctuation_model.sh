#!/bin/sh
# Builds the punctuation model from its training text (punctuated.py): a
# 4-gram model over words and punctuation events with improved Kneser-Ney
# smoothing, singletons pruned (IRSTLM), written as ARPA text, which the
# program reads itself.
#
# Usage: build_punctuation_model.sh TEXT OUTPUT.arpa WORK_FOLDER
set -eu
text=$1
output=$2
work=$3
IRSTLM=${IRSTLM:-/usr/lib/irstlm}
export IRSTLM
bin=$IRSTLM/bin

rm -rf "$work"
mkdir -p "$work" "$(dirname "$output")"
"$bin/add-start-end.sh" <"$text" >"$work/text.se"
"$bin/build-lm.sh" -i "$work/text.se" -n 4 -k 1 -p -s improved-kneser-ney \
  -t "$work/stat" -o "$work/punctuation.ilm.gz" >"$work/build-lm.log" 2>&1 ||
  { cat "$work/build-lm.log" >&2; exit 1; }
"$bin/compile-lm" --text=yes "$work/punctuation.ilm.gz" "$output.tmp" >"$work/compile-lm.log" 2>&1 ||
  { cat "$work/compile-lm.log" >&2; exit 1; }
mv "$output.tmp" "$output"
