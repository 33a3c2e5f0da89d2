#!/usr/bin/env bash
# Builds the plug-ins and the test suite with AddressSanitizer and UBSan and runs the suite.
# Slower than ./test.sh; CI does not run it.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build="$root/build-asan"

scripts/install-deps.sh

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTARSINE_SANITIZE=ON -DTARSINE_BUILD_TESTS=ON -DTARSINE_BUILD_BENCH=OFF
cmake --build "$build" -j"${JOBS:-$(nproc)}"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_init_order=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/scripts/lsan-suppressions.txt}"

xvfb-run -a -s "-screen 0 1600x1200x24" \
    ctest --test-dir "$build" --output-on-failure -j"${JOBS:-$(nproc)}" --timeout 1800
