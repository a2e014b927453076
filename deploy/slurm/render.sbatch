#!/bin/bash
# A show's video in 8 parts as a Slurm job array, one part per task, then the join as a job that
# waits for every part:
#   parts=$(sbatch --parsable deploy/slurm/render.sbatch)
#   sbatch --dependency=afterok:$parts deploy/slurm/join.sbatch
# SHOW, WORK (a folder every node sees at the same path) and demo-render on PATH on every node.
# The array must count from 0: the task index is the part index.
#SBATCH --job-name=demo-render-part
#SBATCH --array=0-7
#SBATCH --cpus-per-task=4
#SBATCH --output=%x-%a.log
set -euo pipefail
SHOW=${SHOW:-/shared/show}
WORK=${WORK:-/shared/render}
mkdir -p "$WORK/parts"
# The rasterizer draws on the task's cores.
export LP_NUM_THREADS=$SLURM_CPUS_PER_TASK
exec demo-render --dir "$SHOW" --video "$WORK/parts/part-$SLURM_ARRAY_TASK_ID.mp4" \
  --parts 8 --part-index-from-env SLURM_ARRAY_TASK_ID --size 1920x1080 --fps 60 --quiet
