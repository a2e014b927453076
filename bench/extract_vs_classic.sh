#!/bin/sh
# Whole processes: `demo-pack extract` of one entry of about 10.5 MB (5 MiB of prose-like text,
# 3 MiB of a smooth 24-bit image, 2.5 MiB of random bytes) against the classic command-line
# decoder (classic-lz, bench/classic_lz.c) decoding the same stored stream from a file, LZSS and
# LZARI, run alternately ROUNDS times each. Prints the medians of CPU time (user + system) and of
# real time, and the classic program's median over ours (above 1: ours is faster). Both outputs
# are compared with the input first.
# Usage: bench/extract_vs_classic.sh [BUILD_DIR] [ROUNDS]
set -eu
build=${1:-build}
rounds=${2:-9}
pack="$build/bin/demo-pack"
classic="$build/bin/classic-lz"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work/input" <<'PY'
import math, random, sys
rng = random.Random(1989)
words = ("the of and to a in is it that was for on with as he be at by this had not are but from or have an "
         "they which one you were her all she there would their we him been has when who will more window "
         "sprite animation archive frame overlay music scene camera light texture shadow").split()
out = bytearray()
while len(out) < 5 << 20:
    n = rng.randint(4, 18)
    out += (" ".join(words[min(int(rng.expovariate(0.04)), len(words) - 1)] for _ in range(n)) + ". ").encode()
del out[5 << 20:]
side = 1024
for y in range(side):
    row = bytearray()
    for x in range(side):
        shade = 0.5 + 0.5 * math.sin(x / 1024 * 9 + math.cos(y / 1024 * 7) * 2)
        row += bytes((int(60 + 150 * y / 1024) & 255, int(90 + 100 * shade) & 255, int(200 - 120 * x / 1024) & 255))
    out += row
out += rng.randbytes(5 << 19)
open(sys.argv[1], "wb").write(out)
PY

for method in lzss lzari; do
  "$pack" create "$work/$method.pak" --method "$method" "$work/input"
  # The archive's one entry's stored bytes come first in the file.
  length=$("$pack" list "$work/$method.pak" | awk '{ print $3 }')
  head -c "$length" "$work/$method.pak" > "$work/$method.stream"
  "$pack" extract "$work/$method.pak" input "$work/ours.out"
  "$classic" "$method" "$work/$method.stream" "$work/classic.out"
  cmp -s "$work/input" "$work/ours.out" || { echo "demo-pack extract ($method) decoded other bytes"; exit 1; }
  cmp -s "$work/input" "$work/classic.out" || { echo "classic-lz $method decoded other bytes"; exit 1; }
done

# One run: appends "real cpu" seconds to the file $1; the command follows.
run() {
  file=$1
  shift
  /usr/bin/time -f "%e %U %S" -o "$work/t" "$@"
  awk '{ printf "%s %.3f\n", $1, $2 + $3 }' "$work/t" >> "$file"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

for method in lzss lzari; do
  i=0
  while [ "$i" -lt "$rounds" ]; do
    if [ $((i % 2)) -eq 0 ]; then
      run "$work/ours.$method" "$pack" extract "$work/$method.pak" input "$work/ours.out"
      run "$work/classic.$method" "$classic" "$method" "$work/$method.stream" "$work/classic.out"
    else
      run "$work/classic.$method" "$classic" "$method" "$work/$method.stream" "$work/classic.out"
      run "$work/ours.$method" "$pack" extract "$work/$method.pak" input "$work/ours.out"
    fi
    i=$((i + 1))
  done
  oc=$(awk '{ print $2 }' "$work/ours.$method" | median)
  cc=$(awk '{ print $2 }' "$work/classic.$method" | median)
  orl=$(awk '{ print $1 }' "$work/ours.$method" | median)
  crl=$(awk '{ print $1 }' "$work/classic.$method" | median)
  echo "$method: CPU demo-pack $oc s, classic $cc s, classic/ours $(awk "BEGIN { printf \"%.2f\", $cc / $oc }");" \
       "real demo-pack $orl s, classic $crl s, classic/ours $(awk "BEGIN { printf \"%.2f\", $crl / $orl }") (medians of $rounds)"
done
