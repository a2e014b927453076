#!/usr/bin/env bash
# Installs the Debian packages the project builds and runs with, when any is missing. Needs root.
set -euo pipefail
packages=(
  build-essential cmake pkg-config git
  libsdl2-dev libsdl2-mixer-dev libepoxy-dev libegl-dev libgl1-mesa-dri libegl-mesa0
  libminizip-dev zlib1g-dev libpng-dev libjpeg62-turbo-dev libstb-dev libassimp-dev
  libfreetype-dev fonts-dejavu-core ffmpeg xvfb
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang libclang-rt-14-dev  # the sanitizer build and the libFuzzer targets
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
