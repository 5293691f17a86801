#!/usr/bin/env bash
# Configures the AddressSanitizer and UndefinedBehaviorSanitizer build, which
# holds the fuzz targets too: clang, -DPX_FUZZ=ON. scripts/test.sh (its ASan
# pass) and scripts/fuzz.sh both configure it here, so that neither finds it
# configured otherwise and builds it anew.
#   scripts/configure-asan.sh FOLDER [CMAKE ARGUMENTS...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPX_SANITIZE=address,undefined -DPX_FUZZ=ON "${@:2}"
