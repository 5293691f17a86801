#!/usr/bin/env bash
# Installs the Debian 12 packages that px-listen needs to build, run and test.
# Only what is missing is installed; the package lists are refreshed first.
#   --package  also what building the Debian package needs
#   --test     also what the tests need (the packaging tools included)
#   --test-build  only what building the tests needs besides (scripts/test.sh
#              installs that first, and the rest while the first build runs)
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config binutils
  libicu-dev nlohmann-json3-dev libasio-dev
  libpocketsphinx-dev libsphinxbase-dev pocketsphinx-en-us
  libpulse-dev libsndfile1-dev libsoxr-dev libspeexdsp-dev libgit2-dev flite1-dev
  python3 irstlm sphinxbase-utils
)
# What building the Debian package, and what the tests, need besides.
package_tools=(dpkg-dev file gzip)
test_build=(libgtest-dev libgmock-dev clang-14 libclang-rt-14-dev libfuzzer-14-dev)
test_tools=(pocketsphinx pocketsphinx-testdata flite sox python3 hyperfine
  pulseaudio pulseaudio-utils pipewire pipewire-pulse wireplumber dbus-daemon mandoc man-db git)
for flag in "$@"; do
  case "$flag" in
    --package) packages+=("${package_tools[@]}") ;;
    --test) packages+=("${package_tools[@]}" "${test_build[@]}" "${test_tools[@]}") ;;
    --test-build) packages+=("${test_build[@]}") ;;
    *) echo "usage: $0 [--package] [--test] [--test-build]" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get -o DPkg::Lock::Timeout=600 install -y \
    --no-install-recommends "${missing[@]}"
fi
