#!/bin/sh
# Whole processes: runs `demo-render --at 0` on the sample show and on an empty show of the same
# screen, alternately, ROUNDS times each, and prints two medians per show and their ratios:
#  - first picture: from the start of the host to its first presented picture (the load screen
#    when there is one), as DEMO_LOG=startup says it; this is what a viewer waits for;
#  - frame 0: the whole process up to the frame at time 0 written as a JPEG, which also holds
#    everything the show loads before its first frame.
# Usage: bench/first_frame.sh [BUILD_DIR] [ROUNDS]
set -eu
build=${1:-build}
rounds=${2:-7}
render="$build/bin/demo-render"
sample="$build/samples/show"
empty=$(mktemp -d)
out=$(mktemp -d)
trap 'rm -rf "$empty" "$out"' EXIT
echo '<DEMO> DEBUG <SCREEN> 800 600 AUTO 3 <END> 1200 </DEMO>' > "$empty/demo.ini"

# One run on the show in $1 (name $2): appends its first-picture and whole-run milliseconds.
run() {
  start=$(date +%s%N)
  DEMO_LOG=startup "$render" --dir "$1" --at 0 --out "$out/frame%d.jpg" --quiet 2> "$out/log" > /dev/null
  echo $(( ($(date +%s%N) - start) / 1000000 )) >> "$out/$2.whole"
  sed -n 's/^first picture ([^)]*) \([0-9.]*\) ms.*/\1/p' "$out/log" >> "$out/$2.first"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

i=0
while [ "$i" -lt "$rounds" ]; do
  if [ $((i % 2)) -eq 0 ]; then run "$sample" sample; run "$empty" empty
  else run "$empty" empty; run "$sample" sample; fi
  i=$((i + 1))
done
for what in first whole; do
  s=$(median < "$out/sample.$what")
  e=$(median < "$out/empty.$what")
  label=$([ "$what" = first ] && echo "first picture" || echo "frame 0 (whole process)")
  echo "$label: sample show $s ms, empty show $e ms (medians of $rounds), sample/empty $(awk "BEGIN { printf \"%.2f\", $s / $e }")"
done
