#!/usr/bin/env bash
# Plays the sample show in a real window on a virtual X display (Xvfb) and fails when no frame is
# presented, when the show does not play to its end, when the show played full screen (without
# its DEBUG word) leaves part of the screen to no window, or when one frame costs too much:
# - by default, more than 0.5 s of CPU time of the whole process (every thread, the rasterizer's
#   included). Work does not grow when other programs take the cores, so a busy machine cannot
#   fail the check; a stall inside the player still does.
# - with --wall, the wall-clock verdict for a quiet machine and for people: two presented frames
#   more than 0.5 s of show time apart (the show's clock is the wall clock) fail.
# Usage: scripts/window-check.sh [--wall] [RUNS] [BUILD_DIR]   (defaults: CPU verdict, 1 run, build/)
# Needs root on a fresh machine: installs Xvfb and xwininfo when missing; builds demo and the sample show.
set -euo pipefail
cd "$(dirname "$0")/.."
verdict_by=cpu
if [ "${1:-}" = --wall ]; then verdict_by=wall; shift; fi
runs=${1:-1}
build=${2:-build}
step_limit=50    # hundredths of a second of show time between two frames (--wall)
cpu_limit=500    # milliseconds of process CPU time for one frame

missing=()
command -v Xvfb >/dev/null || missing+=(xvfb)
command -v xwininfo >/dev/null || missing+=(x11-utils)
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null ||
    { apt-get update -q >/dev/null &&
      DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null; }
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
screen=1024x768
Xvfb ":$display" -screen 0 ${screen}x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
log=$(mktemp)
full_screen_show=$(mktemp -d)
player=
trap 'kill $xvfb $player 2>/dev/null || true; rm -rf "$log" "$full_screen_show"' EXIT
# Waits for the server on a condition; a busy machine may take a while to start it.
for _ in $(seq 600); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done

failed=0
for run in $(seq "$runs"); do
  status=0
  (cd "$show" && DISPLAY=":$display" DEMO_LOG=frames SDL_AUDIODRIVER=dummy timeout 300 "$demo") 2>"$log" >/dev/null || status=$?
  # Frame lines: "frame N DemoTime T submit S ms present P ms cpu C ms".
  verdict=$(awk -v by="$verdict_by" -v step_limit="$step_limit" -v cpu_limit="$cpu_limit" -v end="$end" '
    $1 == "frame" { t = $4; frames++
      if (frames > 1 && t - last > worst) { worst = t - last; at = last }
      if ($12 > costliest) { costliest = $12; costliest_at = t }
      last = t }
    END {
      if (frames == 0) { print "no frame was presented"; exit 1 }
      if (by == "wall" && worst > step_limit) {
        printf "the picture stood still for %.2f s after DemoTime %d\n", worst / 100, at; exit 1 }
      if (by == "cpu" && costliest > cpu_limit) {
        printf "the frame at DemoTime %d cost %.0f ms of CPU time\n", costliest_at, costliest; exit 1 }
      if (end != "" && last < end) { printf "the show stopped at DemoTime %d before its end %d\n", last, end; exit 1 }
      printf "%d frames, longest step %.2f s, costliest frame %.0f ms of CPU at DemoTime %d\n",
        frames, worst / 100, costliest, costliest_at }' "$log") || status=1
  echo "run $run: $verdict (exit status $status)"
  if [ "$status" != 0 ]; then
    failed=$((failed + 1))
    grep -v '^frame ' "$log" | head -20 || true
  fi
done

# The show without its DEBUG word asks for full screen, which no window manager carries out on a
# bare X display: its window must cover the screen all the same, or the picture, fitted to the
# screen, is cropped to the window. The window is measured once the first frame is presented.
cp -r "$show/." "$full_screen_show"
sed -i -E 's/^(<DEMO>)[[:space:]]+DEBUG/\1/I' "$full_screen_show/demo.ini"
(cd "$full_screen_show" && DISPLAY=":$display" DEMO_LOG=frames SDL_AUDIODRIVER=dummy exec "$demo") 2>"$log" >/dev/null &
player=$!
for _ in $(seq 3000); do
  grep -q '^frame ' "$log" && break
  kill -0 $player 2>/dev/null || break
  sleep 0.1
done
window=$(xwininfo -display ":$display" -name Demo 2>/dev/null |
  awk '$1 == "Width:" { w = $2 } $1 == "Height:" { h = $2 } END { if (w) print w "x" h }') || true
kill $player 2>/dev/null || true
wait $player 2>/dev/null || true
player=
if [ "$window" = "$screen" ]; then
  echo "full screen: the window covers the $screen screen"
else
  echo "full screen: the window is ${window:-missing} on a $screen screen"
  grep -v '^frame ' "$log" | head -20 || true
  failed=$((failed + 1))
fi
echo "$((runs + 1 - failed)) passed, $failed failed"
[ "$failed" = 0 ]
