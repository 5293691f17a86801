#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: a plain build, the
# whole suite under AddressSanitizer and UndefinedBehaviorSanitizer, the
# threaded and live tests under ThreadSanitizer, then each fuzz target
# briefly (scripts/fuzz.sh).
#
# Which tests run where is said by their ctest labels, from one table
# (tests/lanes.cmake): "timed" (measures real time), "threaded" (also runs
# under ThreadSanitizer), "long" (a long dictation: the plain pass only;
# the sanitizer passes run every other timed case) and "engine" (what is the
# real recogniser's own doing, such as the words it hears: the sanitizer
# passes only, and --quick). This script picks tests by label alone.
#
# The work runs in three lanes at once:
#   - the timed lane: the suites that measure real time (ctest label
#     "timed": live turns against an audio server, the capture engine, the
#     main loop's timers) of each pass as its build is ready, one at a
#     time, at normal priority;
#   - the long lane: the long cases of the plain pass, at normal priority;
#   - the other lane: the builds one after another, then the other suites
#     of the three passes side by side, then the fuzz
#     targets, at idle scheduling priority (SCHED_IDLE),
#     so that they only take CPU time the timed suites leave unused and
#     cannot make them late.
# At most two timed tests run at once, a long one and another. Each step's
# output is printed as a block when the step ends.
#
# Sanitizer reports are written to files (the program sends its own stderr
# to /dev/null); each pass's reports are printed at the end, also when a
# sanitizer aborted a test, and any report fails the run.
#   scripts/test.sh          everything
#   scripts/test.sh --quick  the plain build and its tests only
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc)"
work="$(mktemp -d)"     # step logs, lane states, sanitizer reports
trap 'rm -rf "$work"' EXIT
start="$(date +%s)"

# Runs a step with its output in a log, then prints the log as one block
# with the step's outcome and wall time. Fails as the step did.
step() {  # name, command...
  local name="$1" status=0 begun
  shift
  begun="$(date +%s)"
  "$@" >"$work/$name.log" 2>&1 || status=$?
  # One block at a time: steps of both lanes end while others run.
  {
    flock 9
    {
      echo "== $name: $([ "$status" -eq 0 ] && echo ok || echo "FAILED ($status)")" \
           "in $(( $(date +%s) - begun )) s (at $(( $(date +%s) - start )) s)"
      cat "$work/$name.log"
    } >&2
  } 9>"$work/print.lock"
  return "$status"
}

# Lower the calling shell's scheduling to SCHED_IDLE (inherited by what it
# starts), or to nice 19 where that is not allowed.
idle_priority() {
  chrt --idle -p 0 "$BASHPID" >/dev/null 2>&1 || renice -n 19 -p "$BASHPID" >/dev/null
}

# The plain build uses the system's compiler, as users build; the sanitizer
# builds use clang, which compiles them in two thirds of the time. The
# ASan/UBSan build holds the fuzz targets too (scripts/configure-asan.sh).
# The language data (corpora, models, dictionary) is the same in every
# build: the plain build makes it first, and the sanitizer builds copy it
# from there (PX_LANGUAGE_DATA_FROM).
configure() {  # folder, sanitizers
  local from="-DPX_LANGUAGE_DATA_FROM=$root/build"
  case "$2" in
    "") cmake -S "$root" -B "$root/$1" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
          -DPX_LANGUAGE_DATA_FROM= ;;
    address,undefined) bash "$root/scripts/configure-asan.sh" "$root/$1" "$from" ;;
    *) CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$root/$1" -G Ninja \
         -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPX_SANITIZE="$2" "$from" ;;
  esac
}
build() {  # folder, sanitizers
  configure "$@" && cmake --build "$root/$1" -j "$jobs"
}
# The plain build, its language data first: the sanitizer builds wait for
# that, not for the rest.
build_plain() {
  if configure build "" && cmake --build "$root/build" -j "$jobs" --target px_language_data; then
    mark data-plain ok
  else
    mark data-plain failed
    return 1
  fi
  cmake --build "$root/build" -j "$jobs"
}

# Marks a step of a lane done (ok or failed), and waits for one.
mark() { touch "$work/$1.$2"; }
await() {  # name: succeeds when that step succeeded
  until [ -e "$work/$1.ok" ] || [ -e "$work/$1.failed" ]; do sleep 1; done
  [ -e "$work/$1.ok" ]
}

# ctest for one pass: its sanitizer options, its reports folder, and the
# tests chosen by the remaining arguments. The ThreadSanitizer pass runs the
# tests labelled "threaded" only.
pass_ctest() {  # pass (plain, asan, tsan), ctest arguments...
  local pass="$1"
  shift
  local reports="$work/reports-$pass"
  mkdir -p "$reports"
  case "$pass" in
    plain) ctest --test-dir "$root/build" --output-on-failure "$@" ;;
    asan)
      ASAN_OPTIONS="log_path=$reports/asan:detect_leaks=1:abort_on_error=0" \
      UBSAN_OPTIONS="log_path=$reports/ubsan:print_stacktrace=1:halt_on_error=1" \
        ctest --test-dir "$root/build-asan" --output-on-failure "$@" ;;
    tsan)
      # At exit ThreadSanitizer first lets the other threads run on, for a
      # second by default, to see them race with what exit tears down. Every
      # process the tests start pays that second (each px-listen, each copy
      # of a test process); a tenth of one still gives busy threads their turn.
      # The libraries' calls into the C library (the engine reading its model
      # with fread, comparing its dictionary's words with strcmp) are not
      # checked: their own reads and writes are not instrumented either, and
      # checking those calls alone was a third of every model load. Our
      # code's calls are checked, and locks are seen from every module.
      TSAN_OPTIONS="log_path=$reports/tsan:halt_on_error=1:atexit_sleep_ms=100:ignore_noninstrumented_modules=1:suppressions=$root/tests/tsan.supp" \
        ctest --test-dir "$root/build-tsan" --output-on-failure "$@" ;;
  esac
}

if [ "${1:-}" = "--quick" ]; then
  bash "$root/scripts/install-deps.sh" --test
  step build-plain build build ""
  step tests-plain pass_ctest plain -j "$jobs"
  exit 0
fi

# What the builds need first; the rest installs while the plain build runs.
step install-build bash "$root/scripts/install-deps.sh" --test-build

# The other lane, from the start: the sanitizer builds first, as the timed
# lane needs them next, once the plain build has made the language data they
# copy (they take the CPU time the plain build leaves, such as its
# single-threaded steps; the ASan one builds the fuzz targets too),
# then the other suites of the three passes, all at once (one after another,
# each would end with a core idle while its longest suite finishes), then
# the fuzz targets, which run for a time on the clock and so get the cores
# to themselves.
(
  idle_priority
  untimed() {  # pass, ctest arguments...
    local pass="$1"
    shift
    if await "build-$pass" && await install; then
      step "untimed-$pass" pass_ctest "$pass" "$@" -j "$jobs" || touch "$work/failed"
    fi
  }
  if await data-plain; then
    step build-asan build build-asan "address,undefined" && mark build-asan ok || mark build-asan failed
    step build-tsan build build-tsan "thread" && mark build-tsan ok || mark build-tsan failed
  else
    mark build-asan failed
    mark build-tsan failed
  fi
  # The plain pass leaves the engine cases (label "engine",
  # tests/lanes.cmake) to the sanitizer passes: the ASan pass runs every case.
  untimed plain -LE 'timed|engine' &
  untimed asan -LE timed &
  untimed tsan -L threaded -LE timed &
  wait
  if [ -e "$work/build-asan.ok" ] && await install; then
    step fuzz bash "$root/scripts/fuzz.sh" --no-build 3 || touch "$work/failed"
  fi
) &
other=$!

step install-test bash "$root/scripts/install-deps.sh" --test &
installing=$!
step build-plain build_plain && mark build-plain ok || mark build-plain failed
wait "$installing" && mark install ok || mark install failed

# The timed lane: the timed tests of each pass (less the long ones in the
# sanitizer passes), one pass after another as their builds are ready. The
# long ones of the plain pass run beside it as a lane of their own: they are
# mostly waiting for real time (a dictation's pauses, the no-speech limit)
# and take about a third of a core, so beside the other timed tests they
# still leave the cores mostly free, and the timed lane no longer waits for
# them.
(
  await install || touch "$work/failed"
  for pass in plain asan tsan; do
    if await "build-$pass" && [ -e "$work/install.ok" ]; then
      step "timed-$pass" pass_ctest "$pass" -L timed -LE long || touch "$work/failed"
    else
      touch "$work/failed"
    fi
  done
) &
timed=$!
(
  if await build-plain && await install; then
    step timed-plain-long pass_ctest plain -L long || touch "$work/failed"
  else
    touch "$work/failed"
  fi
) &
long=$!

wait "$timed" "$long" "$other" || true
for step_name in build-plain build-asan build-tsan install; do
  if [ -e "$work/$step_name.failed" ]; then touch "$work/failed"; fi
done

# Sanitizer reports, pass by pass.
for reports in "$work"/reports-*; do
  if compgen -G "$reports/*" >/dev/null; then
    echo "Sanitizer reports (${reports##*/reports-}):" >&2
    for report in "$reports"/*; do
      echo "== $report" >&2
      cat "$report" >&2
    done
    touch "$work/failed"
  fi
done

echo "== all done in $(( $(date +%s) - start )) s" >&2
[ ! -e "$work/failed" ]
