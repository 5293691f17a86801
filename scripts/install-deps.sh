#!/usr/bin/env bash
# Installs the Debian 12 packages that px-listen needs to build, run and test.
# Only what is missing is installed; the package lists are refreshed first.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config binutils
  libicu-dev nlohmann-json3-dev libasio-dev
  libpocketsphinx-dev libsphinxbase-dev pocketsphinx-en-us
  libpulse-dev libsndfile1-dev libsoxr-dev
  python3 irstlm sphinxbase-utils
)
if [ "${1:-}" = "--test" ]; then
  packages+=(libgtest-dev libgmock-dev pocketsphinx pocketsphinx-testdata flite sox pulseaudio pulseaudio-utils python3 hyperfine)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y --no-install-recommends "${missing[@]}"
fi
