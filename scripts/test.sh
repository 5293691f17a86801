#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: first a plain
# build, then the whole suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, then the threaded and live tests under
# ThreadSanitizer, then each fuzz target briefly (scripts/fuzz.sh). Tests run
# side by side, one per core, except those that measure real time, which run
# alone. Sanitizer reports are written to files (the program sends its own
# stderr to /dev/null); they are printed after each pass, also when a
# sanitizer aborted a test, and any report fails the run.
#   scripts/test.sh          all three passes
#   scripts/test.sh --quick  the plain build only
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh" --test

jobs="$(nproc)"
reports="$(mktemp -d)"

build() {  # folder, sanitizers
  cmake -S "$root" -B "$root/$1" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPX_SANITIZE="$2" >/dev/null
  cmake --build "$root/$1" -j "$jobs"
}

# Prints the reports left by a pass and fails the run when there are any or
# when the pass's tests failed ($1: the status of ctest).
check_reports() {
  local tests_status="$1"
  if compgen -G "$reports/*" >/dev/null; then
    echo "Sanitizer reports:" >&2
    for report in "$reports"/*; do
      echo "== $report" >&2
      cat "$report" >&2
    done
    rm -f "$reports"/*
    exit 1
  fi
  [ "$tests_status" -eq 0 ] || exit "$tests_status"
}

build build ""
ctest --test-dir "$root/build" --output-on-failure -j "$jobs"
[ "${1:-}" = "--quick" ] && exit 0

build build-asan "address,undefined"
status=0
ASAN_OPTIONS="log_path=$reports/asan:detect_leaks=1:abort_on_error=0" \
UBSAN_OPTIONS="log_path=$reports/ubsan:print_stacktrace=1:halt_on_error=1" \
  ctest --test-dir "$root/build-asan" --output-on-failure -j "$jobs" || status=$?
check_reports "$status"

build build-tsan "thread"
status=0
TSAN_OPTIONS="log_path=$reports/tsan:halt_on_error=1:suppressions=$root/tests/tsan.supp" \
  ctest --test-dir "$root/build-tsan" --output-on-failure -j "$jobs" \
  -R 'PermissionFlow|FileTranscription|TaskChaining|AudioEngine|Pulse|MainLoop|Output|LineReader|Speech|EndToEnd|Live|Failures' \
  || status=$?
check_reports "$status"

# Each fuzz target on its kept regression inputs, then 20 seconds from its seeds.
bash "$root/scripts/fuzz.sh" 20
