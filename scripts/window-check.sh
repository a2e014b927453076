#!/usr/bin/env bash
# Plays the sample show in a real window on a virtual X display (Xvfb) and fails when the picture
# stands still: when two presented frames lie more than 0.5 s of show time apart (the show's clock
# is the wall clock), or when the show does not play to its end.
# Usage: scripts/window-check.sh [RUNS] [BUILD_DIR]   (defaults: 1 run, build/)
# Needs root on a fresh machine: installs Xvfb when missing; builds demo and the sample show.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-1}
build=${2:-build}
limit=50  # hundredths of a second

if ! command -v Xvfb >/dev/null; then
  echo "Installing: xvfb"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends xvfb >/dev/null ||
    { apt-get update -q >/dev/null && DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends xvfb >/dev/null; }
fi
if [ ! -x "$build/bin/demo" ] || [ ! -f "$build/samples/show/demo.ini" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j "$(nproc)" --target demo sample_show >/dev/null
fi
demo=$(realpath "$build/bin/demo")
show=$(realpath "$build/samples/show")
end=$(awk 'toupper($1) == "<END>" { print $2; exit }' "$show/demo.ini")

# A display number that no X server holds.
display=90
while [ -e "/tmp/.X$display-lock" ] || [ -e "/tmp/.X11-unix/X$display" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
log=$(mktemp)
trap 'kill $xvfb 2>/dev/null || true; rm -f "$log"' EXIT
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done

failed=0
for run in $(seq "$runs"); do
  status=0
  (cd "$show" && DISPLAY=":$display" DEMO_LOG=frames SDL_AUDIODRIVER=dummy timeout 120 "$demo") 2>"$log" >/dev/null || status=$?
  # Frame lines: "frame N DemoTime T draw D ms present P ms".
  verdict=$(awk -v limit="$limit" -v end="$end" '
    $1 == "frame" { t = $4; frames++
      if (frames > 1 && t - last > worst) { worst = t - last; at = last }
      last = t }
    END {
      if (frames == 0) { print "no frame was presented"; exit 1 }
      if (worst > limit) { printf "the picture stood still for %.2f s after DemoTime %d\n", worst / 100, at; exit 1 }
      if (end != "" && last < end) { printf "the show stopped at DemoTime %d before its end %d\n", last, end; exit 1 }
      printf "%d frames, longest step %.2f s\n", frames, worst / 100 }' "$log") || status=1
  echo "run $run: $verdict (exit status $status)"
  if [ "$status" != 0 ]; then
    failed=$((failed + 1))
    grep -v '^frame ' "$log" | head -20 || true
  fi
done
echo "$((runs - failed)) passed, $failed failed"
[ "$failed" = 0 ]
