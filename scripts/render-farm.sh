#!/bin/bash
# Renders a show's video in N parts at once with GNU parallel, on this machine's cores or on the
# hosts of an ssh login file (the show, the output folder and demo-render at the same paths on
# each), then joins the parts into OUT with the soundtrack.
#
#   scripts/render-farm.sh SHOW_DIR OUT N [--jobs J] [--sshloginfile FILE] [-- demo-render options]
#
# The options after -- go to every part (--size, --fps, --from, --to, --crf, --preset, ...).
# Parts go to OUT's folder as .NAME.parts/part-K.EXT and are removed after a successful join.
# On one machine J parts run at a time (default: one per core) and each gets its share of the
# cores as rasterizer threads (LP_NUM_THREADS), unless that is set already.
# DEMO_RENDER names the program (default: demo-render on PATH, else build/bin/demo-render).
set -euo pipefail

usage() {
  echo "usage: $0 SHOW_DIR OUT N [--jobs J] [--sshloginfile FILE] [-- demo-render options]" >&2
  exit 2
}
[ $# -ge 3 ] || usage
show=$(realpath "$1")
out=$(realpath -m "$2")
parts=$3
shift 3
case "$parts" in '' | *[!0-9]* | 0) echo "render-farm: N must be a whole number from 1" >&2; exit 2 ;; esac
jobs=$(nproc)
logins=()
while [ $# -gt 0 ]; do
  case "$1" in
    --jobs) jobs=${2:?}; shift 2 ;;
    --sshloginfile) logins=(--sshloginfile "$(realpath "${2:?}")"); shift 2 ;;
    --) shift; break ;;
    *) usage ;;
  esac
done

program=${DEMO_RENDER:-$(command -v demo-render || true)}
[ -n "$program" ] || program="$(cd "$(dirname "$0")/.." && pwd)/build/bin/demo-render"
[ -x "$program" ] || { echo "render-farm: no demo-render program (set DEMO_RENDER)" >&2; exit 2; }
program=$(realpath "$program")

if ! command -v parallel > /dev/null; then
  echo "render-farm: installing GNU parallel from Debian" >&2
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get install -y parallel > /dev/null
fi

if [ ${#logins[@]} -eq 0 ] && [ -z "${LP_NUM_THREADS:-}" ]; then
  at_once=$(( jobs < parts ? jobs : parts ))
  export LP_NUM_THREADS=$(( $(nproc) / at_once > 0 ? $(nproc) / at_once : 1 ))
fi

name=$(basename "$out")
extension=".${name##*.}"
work="$(dirname "$out")/.$name.parts"
mkdir -p "$work"
part_files=()
for ((k = 0; k < parts; k++)); do part_files+=("$work/part-$k$extension"); done

# -q quotes every word, so the options reach demo-render as given; a failed part stops the rest.
parallel -q --halt now,fail=1 -j "$jobs" "${logins[@]}" --env LP_NUM_THREADS \
  "$program" --dir "$show" --video "$work/part-{}$extension" --part "{}/$parts" --quiet "$@" \
  ::: $(seq 0 $((parts - 1)))
"$program" --dir "$show" --join "$out" "${part_files[@]}"
rm -rf "$work"
