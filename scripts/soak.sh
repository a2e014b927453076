#!/usr/bin/env bash
# Plays the sample show headless in a loop for MINUTES (default 30), a new host each loop, and fails
# when resident memory after a later loop exceeds that after the first loop (by more than 4 MiB).
#   scripts/soak.sh [MINUTES] [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
minutes=${1:-30}
build=${2:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" --target demo-soak sample_show
exec "$build/bin/demo-soak" --dir "$build/samples/show" --minutes "$minutes"
