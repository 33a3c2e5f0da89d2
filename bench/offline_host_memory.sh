#!/usr/bin/env bash
# Renders a generated 2-minute and a generated 1-hour programme (48 kHz stereo) through the built
# VST3 with the offline host and prints, for each, the peak resident memory of the whole process,
# its wall time, the processing time (inside processBlock) and their ratio. The host reads the
# input from disk while it renders, so its memory should not grow with the file. Exits 1 when
# the 1-hour render peaks above MAX_MB (default 100), more than GROWTH_MB (default 20) above the
# 2-minute one, or when its wall time is above MAX_RATIO (default 1.10) times its processing.
#
#   bench/offline_host_memory.sh
#
# Builds the plug-in and the offline host in build-release/ when they are missing
# (TARSINE_BUILD_DIR chooses another build folder). The programmes take 23 MB and 1.4 GB of disk.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build="${TARSINE_BUILD_DIR:-$root/build-release}"
max_mb="${MAX_MB:-100}"
growth_mb="${GROWTH_MB:-20}"
max_ratio="${MAX_RATIO:-1.10}"

. bench/host_build.sh

work="$build/memory"
mkdir -p "$work"

# Peak resident memory and wall time of one whole process, from the kernel's accounting.
measure() {
    python3 - "$@" <<'PY'
import resource, subprocess, sys, time
start = time.monotonic()
result = subprocess.run(sys.argv[1:], stdout=subprocess.PIPE, text=True)
wall = time.monotonic() - start
sys.stderr.write(result.stdout)
if result.returncode != 0:
    sys.exit(result.returncode)
peak_kb = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
print(f"{peak_kb / 1024:.1f} {wall:.2f}")
PY
}

rm -f "$work/figures.txt.new"
printf '%-10s %10s %10s %12s %7s\n' programme 'peak MB' wall processing ratio
for minutes in 2 60; do
    input="$work/programme-${minutes}min.wav"
    [ -f "$input" ] || "$host" --make-demo "$input" --seconds $((minutes * 60)) --rate 48000 > /dev/null
    read -r peak wall < <(measure "$host" "$bundle" "$input" "$work/out.wav" --quiet 2> "$work/run-${minutes}.log")
    processing=$(sed -n 's/^real-time factor: .*x (\([0-9.]*\) s of processing.*/\1/p' "$work/run-${minutes}.log")
    printf '%-10s %10s %9ss %11ss %7.3f\n' "${minutes} min" "$peak" "$wall" "$processing" \
        "$(awk -v w="$wall" -v p="$processing" 'BEGIN { print w / p }')"
    echo "$minutes $peak $wall $processing" >> "$work/figures.txt.new"
done
mv "$work/figures.txt.new" "$work/figures.txt"

awk -v max="$max_mb" -v growth="$growth_mb" -v ratio="$max_ratio" '
    { peak[$1] = $2; r[$1] = $3 / $4 }
    END {
        printf "1-hour peak %.1f MB (goal at most %s), %.1f MB above the 2-minute one (goal at most %s); ", peak[60], max, peak[60] - peak[2], growth
        printf "1-hour wall/processing %.3f (goal at most %s)\n", r[60], ratio
        exit (peak[60] > max || peak[60] - peak[2] > growth || r[60] > ratio)
    }' "$work/figures.txt"
