#!/usr/bin/env bash
# Builds the Debian package of px-listen (a release build, stripped) and
# prints the path of the .deb. Its library dependencies are computed from
# the binary; it also depends on the English model package.
#   scripts/package.sh [OUTPUT_FOLDER]    default: build-package/
# Install it with: apt install ./px-listen_*.deb
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$(realpath -m "${1:-$root/build-package}")"
{
  bash "$root/scripts/install-deps.sh" --package
  cmake -S "$root" -B "$root/build-package" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPX_BUILD_TESTS=OFF
  cmake --build "$root/build-package" -j "$(nproc)"
  cpack --config "$root/build-package/CPackConfig.cmake" -G DEB -B "$out"
} >&2
ls "$out"/px-listen_*.deb
