#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each of them: first on its kept
# regression inputs (fuzz/regressions/<name>/), then for SECONDS seconds from
# its seed corpus (fuzz/corpus/<name>/). New inputs found along the way go to
# a scratch folder, not into the repository; an input that makes a target
# fail is kept in the scratch folder, and its path is printed.
#   scripts/fuzz.sh [SECONDS] [TARGET...]   default 25 seconds, every target
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-25}"
shift || true

build="$root/build-fuzz"
CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPX_FUZZ=ON -DPX_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target fuzzers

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
for name in "${targets[@]}"; do
  binary="$build/${name}_fuzzer"
  echo "== $name"
  regressions=("$root/fuzz/regressions/$name"/*)
  if [ -e "${regressions[0]}" ]; then
    if ! "$binary" "${regressions[@]}" >"$scratch/$name-regressions.log" 2>&1; then
      cat "$scratch/$name-regressions.log" >&2
      failed+=("$name (a kept regression input)")
      continue
    fi
    echo "   ${#regressions[@]} regression inputs pass"
  fi
  mkdir -p "$scratch/$name-corpus" "$scratch/$name-findings"
  if "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
      -print_final_stats=1 -artifact_prefix="$scratch/$name-findings/" \
      "$scratch/$name-corpus" "$root/fuzz/corpus/$name" >"$scratch/$name.log" 2>&1; then
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$scratch/$name.log")"
    echo "   $runs executions in ${seconds}s, no finding"
  else
    cat "$scratch/$name.log" >&2
    echo "   the failing input is kept in $scratch/$name-findings/" >&2
    failed+=("$name")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "Fuzz targets that failed: ${failed[*]}" >&2
  exit 1
fi
rm -rf "$scratch"
