#!/usr/bin/env bash
# Configures BUILD_DIR (default build-asan) as the clang sanitizer tree: address and undefined
# behaviour (float-to-integer overflow included), tests on, and the libFuzzer targets. A tree first
# configured with another compiler is configured anew.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-asan}
if [ -f "$dir/CMakeCache.txt" ] && ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang' "$dir/CMakeCache.txt"; then
  rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles"
fi
cmake -S . -B "$dir" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DDEMO_SANITIZE=ON -DDEMO_FUZZ=ON -DDEMO_TESTS=ON -DDEMO_BENCH=OFF >/dev/null
