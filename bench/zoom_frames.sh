#!/bin/sh
# Whole processes: the CPU time of the sample show's radial zoom frames in two builds. Runs
# `demo-render` over the zoom's opening (DemoTimes 20 to 390, every tenth of a second, 800 x 600)
# from each build in turn, ROUNDS times, and prints each run's mean CPU time per frame (every
# thread of the process, as DEMO_LOG=frames reports it) and real time per frame (submitting and
# presenting it), and the new build's over the old one's.
# Usage: bench/zoom_frames.sh OLD_BUILD_DIR NEW_BUILD_DIR [ROUNDS]
set -eu
old=$1
new=$2
rounds=${3:-3}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# The mean CPU and real milliseconds per frame of one run of the build in $1 (frame 0, which also
# holds start-up, left out).
run() {
  DEMO_LOG=frames "$1/bin/demo-render" --dir "$new/samples/show" --from 20 --to 390 --step 10 \
    --out "$out/frame%d.jpg" 2>&1 > /dev/null |
    awk '$1 == "frame" && $3 == "DemoTime" && $2 > 0 { cpu += $12; real += $6 + $9; n++ }
         END { printf "%.1f %.1f", cpu / n, real / n }'
}

i=0
while [ "$i" -lt "$rounds" ]; do
  if [ $((i % 2)) -eq 0 ]; then o=$(run "$old"); n=$(run "$new")
  else n=$(run "$new"); o=$(run "$old"); fi
  echo "$o $n" | awk -v r=$((i + 1)) '{ printf "round %d: CPU per zoom frame old %s ms, new %s ms, new/old %.2f; real time old %s ms, new %s ms, new/old %.2f\n", r, $1, $3, $3 / $1, $2, $4, $4 / $2 }'
  i=$((i + 1))
done
