#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, address and undefined sanitizers) and runs each one for
# SECONDS (default 60) over its seed corpus in fuzz/corpus/NAME. New inputs go to the build tree,
# never into the seeds; a crash, sanitizer report, leak, time-out (60 s for one input: long
# enough that a busy machine cannot pass for a hang), a single allocation past 512 MiB or a
# process past 2 GiB fails the run and leaves the input as BUILD_DIR/fuzz-findings/NAME/crash-*.
#   scripts/fuzz.sh [SECONDS] [BUILD_DIR]      (BUILD_DIR defaults to build-asan)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
dir=$(realpath -m "${2:-build-asan}")  # absolute: the show targets play in a folder of their own
scripts/configure-sanitize.sh "$dir"
cmake --build "$dir" -j "$(nproc)" --target fuzz
source scripts/fuzz-env.sh
fuzz_env "$dir"
failed=()
while read -r name; do
  [ -n "$name" ] || continue
  work=$dir/fuzz-work/$name findings=$dir/fuzz-findings/$name
  mkdir -p "$work" "$findings"
  start=$(date +%s)
  # The targets' own standard error is closed (-close_fd_mask=2): every input says its problems
  # anew, hundreds of lines a second, while libFuzzer's lines and the sanitizers' reports still
  # reach the log. Running the binary on a finding's input shows what the show said.
  if "$dir/bin/fuzz/$name" "$work" "$PWD/fuzz/corpus/$name" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=2048 -malloc_limit_mb=512 \
      -close_fd_mask=2 -artifact_prefix="$findings/" -print_final_stats=1 >"$findings/log.txt" 2>&1; then
    result=ok
  else
    result=FAILED
    failed+=("$name")
  fi
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$findings/log.txt" | grep -o '[0-9]*$' || echo '?')
  printf '%-20s %-6s %8s runs  %4ss\n' "$name" "$result" "$runs" "$(( $(date +%s) - start ))"
done < "$dir/bin/fuzz/targets.txt"
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz targets with findings: ${failed[*]} (see $dir/fuzz-findings/NAME/log.txt)"
  exit 1
fi
