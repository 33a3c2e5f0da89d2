#!/usr/bin/env bash
# Installs the dependencies, builds everything (Release, no LTO) and runs the whole test suite.
# The editor tests need a display, so the suite runs inside a virtual X server.
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)
build="$root/build-test"
jobs=${JOBS:-$(nproc)}

scripts/install-deps.sh

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DTARSINE_BUILD_TESTS=ON -DTARSINE_BUILD_BENCH=ON
cmake --build "$build" -j"$jobs"

xvfb-run -a -s "-screen 0 1600x1200x24" \
    ctest --test-dir "$build" --output-on-failure -j"$jobs" --timeout 900
