#!/usr/bin/env bash
# Installs what is missing, builds in build/ and runs every test through CTest.
# Sanitizer build: DEMO_SANITIZE=1 ./test.sh  (builds in build-asan/ with clang: address and
# undefined-behaviour sanitizers, float-to-integer overflow included; the fuzz targets are built
# there too, for scripts/fuzz.sh).
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
if [ "${DEMO_SANITIZE:-0}" = 1 ]; then
  dir=build-asan
  scripts/configure-sanitize.sh "$dir"
  cmake --build "$dir" -j "$(nproc)"
  export ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1
else
  dir=build
  scripts/build.sh "$dir" -DCMAKE_BUILD_TYPE=Release -DDEMO_SANITIZE=OFF -DDEMO_TESTS=ON -DDEMO_BENCH=ON
fi
# The time-out only ends a test that hangs: a busy machine can slow a test several times over.
ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" --timeout 1500
