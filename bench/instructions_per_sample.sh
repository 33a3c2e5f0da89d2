#!/usr/bin/env bash
# Instructions per stereo sample, counted by callgrind over a few seconds of programme:
# the processing core's step alone, and the plug-in's whole processBlock at 512 and 64.
#
#   bench/instructions_per_sample.sh [SECONDS]      (default 4; the build in build-test/)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${TARSINE_BUILD_DIR:-$(pwd)/build-test}"
driver="$build/bench/instruction_count_driver"
seconds="${1:-4}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

count() { # label, function to count inside, driver arguments...
    local label=$1 function=$2
    shift 2
    local samples
    samples=$(valgrind --tool=callgrind --callgrind-out-file="$work/out" --collect-atstart=no \
        "--toggle-collect=$function" "$driver" "$@" 2> /dev/null)
    local instructions
    instructions=$(callgrind_annotate "$work/out" 2> /dev/null | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1 }')
    awk -v l="$label" -v i="$instructions" -v s="$samples" 'BEGIN { printf "%-28s %8.0f instructions per sample\n", l, i / s }'
}

count "core, blocks of 64" 'tarsine::stepEngineBlock(*' core "$seconds"
count "processBlock, 512 samples" 'TarsineR7AudioProcessor::processBlock(*' plugin "$seconds" 512
count "processBlock, 64 samples" 'TarsineR7AudioProcessor::processBlock(*' plugin "$seconds" 64
