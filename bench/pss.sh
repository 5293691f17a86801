#!/bin/sh
# The memory a command and its child processes take together: the largest
# sum of their proportional set sizes (pages shared between them counted
# once), sampled every 0.2 s from /proc. /usr/bin/time reports the largest
# single process instead, which for px-listen's process copies counts the
# model they share with it in full, once.
#
# Usage: bench/pss.sh COMMAND [ARGUMENT...]   prints "N KiB"
set -eu
"$@" >/dev/null 2>&1 </dev/null &
pid=$!
max=0
while kill -0 "$pid" 2>/dev/null; do
  sum=0
  for p in $pid $(pgrep -P "$pid" || true); do
    v=$(awk '/^Pss:/ { print $2 }' "/proc/$p/smaps_rollup" 2>/dev/null || true)
    sum=$((sum + ${v:-0}))
  done
  [ "$sum" -gt "$max" ] && max=$sum
  sleep 0.2
done
echo "$max KiB"
