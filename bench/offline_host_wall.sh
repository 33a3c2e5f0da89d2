#!/usr/bin/env bash
# Renders the 10-minute demo programme through the built VST3 with the offline host several
# times and prints, for each run and as the median, the processing time (inside processBlock),
# the wall time from loading the plug-in to the summary, and their ratio. Exits 1 when the
# median ratio is above MAX_RATIO (default 1.10): the host should spend little beyond the
# processing itself, its measurement and file writing overlapping the render.
#
#   bench/offline_host_wall.sh [RUNS]
#
# Builds the plug-in and the offline host in build-release/ when they are missing
# (TARSINE_BUILD_DIR chooses another build folder); BLOCK sets the block size (default 512).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build="${TARSINE_BUILD_DIR:-$root/build-release}"
runs="${1:-5}"
block="${BLOCK:-512}"
max_ratio="${MAX_RATIO:-1.10}"

. bench/host_build.sh

work="$build/wall"
mkdir -p "$work"
input="$work/programme-10min.wav"
[ -f "$input" ] || "$host" --make-demo "$input" --seconds 600 --rate 48000 > /dev/null

printf '%-6s %12s %10s %7s\n' run processing wall ratio
for run in $(seq "$runs"); do
    "$host" "$bundle" "$input" "$work/out.wav" --block "$block" --quiet > "$work/run.log"
    sed -n 's/^real-time factor: .*x (\([0-9.]*\) s of processing.*; \([0-9.]*\) s from loading.*/\1 \2/p' \
        "$work/run.log" | awk -v run="$run" '{ printf "%-6s %11.2fs %9.2fs %7.3f\n", run, $1, $2, $2 / $1 }'
done | tee "$work/runs.txt"

sort -n -k4 "$work/runs.txt" | awk -v max="$max_ratio" \
    '{ p[NR] = $2; w[NR] = $3; r[NR] = $4 }
     END { m = int((NR + 1) / 2);
           printf "median ratio %.3f (run with processing %s, wall %s); goal at most %s\n", r[m], p[m], w[m], max;
           exit (r[m] > max) }'
