#!/usr/bin/env bash
# Renders one programme through the built VST3 (with the offline host) and through ffmpeg's
# loudnorm filter (single pass) with the same loudness target and true-peak ceiling, and prints
# the ratios of our wall time and of our processing time (inside processBlock) to ffmpeg's wall
# time, and both outputs' integrated loudness and true peak.
#
#   bench/peer_loudnorm.sh [INPUT.wav]
#
# Without an input it generates a 10-minute stereo 48 kHz programme. Builds the plug-in and the
# offline host in build-release/ when they are missing; installs Debian's ffmpeg when missing.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build="${TARSINE_BUILD_DIR:-$root/build-release}"
target_lufs="${TARGET_LUFS:--16}"
ceiling_dbtp="${CEILING_DBTP:--1}"

if ! command -v ffmpeg > /dev/null; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update
    apt-get install -y --no-install-recommends ffmpeg
fi

. bench/host_build.sh

work="$build/peer"
mkdir -p "$work"
input="${1:-}"
if [ -z "$input" ]; then
    input="$work/programme-10min.wav"
    [ -f "$input" ] || "$host" --make-demo "$input" --seconds 600 --rate 48000
fi
rate=$(ffprobe -v error -select_streams a:0 -show_entries stream=sample_rate -of csv=p=0 "$input")

now() { date +%s.%N; }

start=$(now)
"$host" "$bundle" "$input" "$work/out-tarsine.wav" --quiet \
    --set "LUFS Target=$target_lufs" --set "True Peak dBFS=$ceiling_dbtp" > "$work/tarsine.log"
ours=$(awk -v a="$(now)" -v b="$start" 'BEGIN { print a - b }')

start=$(now)
ffmpeg -hide_banner -nostats -loglevel error -y -i "$input" \
    -af "loudnorm=I=$target_lufs:TP=$ceiling_dbtp:LRA=11" -ar "$rate" -c:a pcm_f32le "$work/out-ffmpeg.wav"
theirs=$(awk -v a="$(now)" -v b="$start" 'BEGIN { print a - b }')

figures() { "$host" --measure "$1" | tail -n 1 | sed 's/^file *//'; }

echo "programme: $input ($rate Hz), target $target_lufs LUFS, ceiling $ceiling_dbtp dBTP"
printf '%-22s %10s   %s\n' "" "wall time" "integrated      true peak"
printf '%-22s %10s   %s\n' "input" "-" "$(figures "$input")"
printf '%-22s %9.2fs   %s\n' "TarsineR7s (VST3)" "$ours" "$(figures "$work/out-tarsine.wav")"
printf '%-22s %9.2fs   %s\n' "ffmpeg loudnorm" "$theirs" "$(figures "$work/out-ffmpeg.wav")"
processing=$(sed -n 's/^real-time factor: .*x (\([0-9.]*\) s of processing.*/\1/p' "$work/tarsine.log")
awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "wall-time ratio (TarsineR7s / ffmpeg): %.2f\n", a / b }'
awk -v a="$processing" -v b="$theirs" \
    'BEGIN { printf "processing-time ratio (TarsineR7s processBlock / ffmpeg wall time): %.2f\n", a / b }'
