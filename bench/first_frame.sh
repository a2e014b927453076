#!/bin/sh
# Times `demo-render --at 0` (start-up of a whole process up to the frame at time 0, written as a
# PNG) for the sample show and for an empty show of the same screen, alternately, ROUNDS times each,
# and prints the medians and their ratio. Usage: bench/first_frame.sh [BUILD_DIR] [ROUNDS]
set -eu
build=${1:-build}
rounds=${2:-7}
render="$build/bin/demo-render"
sample="$build/samples/show"
empty=$(mktemp -d)
out=$(mktemp -d)
trap 'rm -rf "$empty" "$out"' EXIT
echo '<DEMO> DEBUG <SCREEN> 800 600 AUTO 3 <END> 1200 </DEMO>' > "$empty/demo.ini"

# Milliseconds one run of demo-render takes on the show in $1.
run() {
  start=$(date +%s%N)
  "$render" --dir "$1" --at 0 --out "$out/frame%d.png" > /dev/null 2>&1
  echo $(( ($(date +%s%N) - start) / 1000000 ))
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

: > "$out/sample"
: > "$out/empty"
i=0
while [ "$i" -lt "$rounds" ]; do
  if [ $((i % 2)) -eq 0 ]; then run "$sample" >> "$out/sample"; run "$empty" >> "$out/empty"
  else run "$empty" >> "$out/empty"; run "$sample" >> "$out/sample"; fi
  i=$((i + 1))
done
s=$(median < "$out/sample")
e=$(median < "$out/empty")
echo "sample show ${s} ms, empty show ${e} ms (medians of $rounds), sample/empty $(awk "BEGIN { printf \"%.2f\", $s / $e }")"
