#!/usr/bin/env bash
# Whole processes: how fast a fuzz target runs in two sanitizer builds, and what it finds. Runs the
# target TARGET of each build (BUILD/bin/fuzz/TARGET, over its seed corpus and in its build's fuzz
# show, as scripts/fuzz.sh runs it) for SECONDS, the two builds in turn, ROUNDS times; both builds
# get the same random seed within a round. Prints each run's inputs a second, its CPU time, the
# coverage and features it reached, and the new build's rate over the old one's, per real and per
# CPU second.
# Usage: bench/fuzz_rates.sh OLD_BUILD_DIR NEW_BUILD_DIR TARGET [SECONDS] [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/.."
old=$(realpath "$1")
new=$(realpath "$2")
target=$3
seconds=${4:-20}
rounds=${5:-3}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
source scripts/fuzz-env.sh

# One run of the build in $1 with seed $2: prints "inputs/s cpu-seconds cov ft".
run() {
  rm -rf "$out/work" && mkdir "$out/work"
  TIMEFORMAT='%U %S'
  fuzz_env "$1"
  { time "$1/bin/fuzz/$target" "$out/work" "$PWD/fuzz/corpus/$target" \
      -seed="$2" -max_total_time="$seconds" -close_fd_mask=2 -print_final_stats=1 > "$out/log" 2>&1; } 2> "$out/time"
  awk -v time="$(cat "$out/time")" '
    /DONE/ { for (i = 1; i <= NF; ++i) { if ($i == "cov:") cov = $(i + 1); if ($i == "ft:") ft = $(i + 1) } }
    /stat::average_exec_per_sec/ { rate = $2 }
    END { split(time, t, " "); printf "%s %.1f %s %s", rate, t[1] + t[2], cov, ft }' "$out/log"
}

i=0
while [ "$i" -lt "$rounds" ]; do
  seed=$((1000 + i))
  if [ $((i % 2)) -eq 0 ]; then o=$(run "$old" "$seed"); n=$(run "$new" "$seed")
  else n=$(run "$new" "$seed"); o=$(run "$old" "$seed"); fi
  echo "$o $n" | awk -v r=$((i + 1)) -v s="$seconds" '{
    printf "round %d: old %s/s (CPU %ss, cov %s, ft %s), new %s/s (CPU %ss, cov %s, ft %s); new/old %.2f per second, %.2f per CPU second\n",
      r, $1, $2, $3, $4, $5, $6, $7, $8, $5 / $1, ($5 * s / $6) / ($1 * s / $2) }'
  i=$((i + 1))
done
