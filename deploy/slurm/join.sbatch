#!/bin/bash
# Joins the 8 parts of render.sbatch into one video with the soundtrack (run it with
# --dependency=afterok on the array job).
#SBATCH --job-name=demo-render-join
#SBATCH --cpus-per-task=1
set -euo pipefail
SHOW=${SHOW:-/shared/show}
WORK=${WORK:-/shared/render}
exec demo-render --dir "$SHOW" --join "$WORK/show.mp4" "$WORK"/parts/part-{0..7}.mp4
