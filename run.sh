#!/usr/bin/env bash
# Installs what is missing, builds in build/ and plays the sample show: in a window where a display
# exists, otherwise renders a few of its frames headless and says where they are.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DDEMO_SANITIZE=OFF >/dev/null
cmake --build build -j "$(nproc)" --target demo demo-render sample_show
show=build/samples/show
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  cd "$show" && exec ../../bin/demo
fi
mkdir -p build/frames
build/bin/demo-render --dir "$show" --at 100,300,500,700,900,1100 --out "$PWD/build/frames/frame%d.png"
echo "No display found: rendered frames of the sample show to build/frames/ (frame100.png ... frame1100.png)"
