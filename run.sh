#!/usr/bin/env bash
# Installs what is missing, builds in build/ and plays the sample show: in a window where a display
# exists, otherwise renders a few of its frames headless and says where they are.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
scripts/build.sh build -DDEMO_TESTS=OFF -DDEMO_BENCH=OFF
show=build/samples/show
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  cd "$show" && exec ../../bin/demo
fi
mkdir -p build/frames
build/bin/demo-render --dir "$show" --at 0,100,200,300,400 --out "$PWD/build/frames/frame%d.png"
echo "No display found: rendered frames to build/frames/ (frame0.png ... frame400.png)"
