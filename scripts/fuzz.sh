#!/usr/bin/env bash
# Runs each fuzz target (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer): first on its kept regression inputs
# (fuzz/regressions/<name>/), then for SECONDS seconds from its seed corpus
# (fuzz/corpus/<name>/). New inputs found along the way go to a scratch
# folder, not into the repository; an input that makes a target fail is kept
# in the scratch folder, and its path is printed. Targets run side by side,
# one per core.
#
# The targets are built in the sanitizer build that the tests' ASan/UBSan
# pass uses (build-asan, clang, -DPX_FUZZ=ON), so that the program's sources
# are compiled once for both; this script configures it as scripts/test.sh
# does and builds the targets alone, unless --no-build says they are built.
#   scripts/fuzz.sh [--no-build] [SECONDS] [TARGET...]   default 25 seconds, every target
#   scripts/fuzz.sh --build                              builds the targets, runs none
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

build="$root/build-asan"
if [ "${1:-}" = "--no-build" ]; then
  shift
else
  bash "$root/scripts/configure-asan.sh" "$build" >/dev/null
  cmake --build "$build" -j "$(nproc)" --target fuzzers
fi
if [ "${1:-}" = "--build" ]; then
  exit 0
fi
seconds="${1:-25}"
shift || true

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in "$root"/fuzz/*_fuzzer.cc; do
    name="$(basename "$source" .cc)"
    targets+=("${name%_fuzzer}")
  done
fi

scratch="$(mktemp -d)"
failed=()
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$root/fuzz/lsan.supp:print_suppressions=0"
# One target: its kept regression inputs, then SECONDS from its seeds. Its
# report goes to $scratch/<name>.result, its status to <name>.status.
run_target() {  # name
  local name="$1" binary="$build/${1}_fuzzer" status=0
  local result="$scratch/$name.result"
  : >"$result"
  local regressions=("$root/fuzz/regressions/$name"/*)
  if [ -e "${regressions[0]}" ]; then
    if ! "$binary" "${regressions[@]}" >"$scratch/$name-regressions.log" 2>&1; then
      cat "$scratch/$name-regressions.log" >>"$result"
      echo "$name (a kept regression input)" >"$scratch/$name.status"
      return
    fi
    echo "   ${#regressions[@]} regression inputs pass" >>"$result"
  fi
  mkdir -p "$scratch/$name-corpus" "$scratch/$name-findings"
  "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
    -print_final_stats=1 -artifact_prefix="$scratch/$name-findings/" \
    "$scratch/$name-corpus" "$root/fuzz/corpus/$name" >"$scratch/$name.log" 2>&1 || status=$?
  if [ "$status" -eq 0 ]; then
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$scratch/$name.log")"
    echo "   $runs executions in ${seconds}s, no finding" >>"$result"
  else
    cat "$scratch/$name.log" >>"$result"
    echo "   the failing input is kept in $scratch/$name-findings/" >>"$result"
    echo "$name" >"$scratch/$name.status"
  fi
}

# Each target is single-threaded: run as many at once as there are cores,
# and print their results in order.
running=0
for name in "${targets[@]}"; do
  if [ "$running" -ge "$(nproc)" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  run_target "$name" &
  running=$((running + 1))
done
wait
for name in "${targets[@]}"; do
  echo "== $name"
  if [ -e "$scratch/$name.status" ]; then
    cat "$scratch/$name.result" >&2
    failed+=("$(cat "$scratch/$name.status")")
  else
    cat "$scratch/$name.result"
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "Fuzz targets that failed: ${failed[*]}" >&2
  exit 1
fi
rm -rf "$scratch"
