#!/bin/sh
# One shard of a list of start URLs per task of a Slurm job array. Submit it with
# slurm-submit.sh (beside this file), which also runs the merge once every task has ended.
# Work in a folder that every node sees (a shared file system) holding the list starts.txt.
# Change 8 here and SHARDS below together: task I of 1-N crawls shard I of N.
#SBATCH --job-name=tarnwick-shard
#SBATCH --array=1-8
#SBATCH --output=shard-%a.log
SHARDS=8
# Each task its own harvest and journal: a task that fails can be continued with
# tarnwick-crawl --resume shard-I.journal -o shard-I.txt
exec tarnwick-crawl --quiet --list starts.txt --shard "$SLURM_ARRAY_TASK_ID/$SHARDS" \
    --journal "shard-$SLURM_ARRAY_TASK_ID.journal" -o "shard-$SLURM_ARRAY_TASK_ID.txt"
