#!/usr/bin/env bash
# Installs what is missing, builds px-listen, and runs it with the given
# arguments. Set-up output goes to stderr, so standard output carries only
# the program's events.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
{
  bash "$root/scripts/install-deps.sh"
  cmake -S "$root" -B "$root/build-release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPX_BUILD_TESTS=OFF
  cmake --build "$root/build-release" --target px-listen
} >&2
exec "$root/build-release/px-listen" "$@"
