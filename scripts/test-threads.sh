#!/usr/bin/env bash
# Builds the plug-ins and the validation suite with ThreadSanitizer and runs the checks that drive
# the plug-in from several threads at once. Slower than ./test.sh; CI does not run it.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build="$root/build-tsan"

scripts/install-deps.sh

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTARSINE_TSAN=ON -DTARSINE_BUILD_TESTS=ON -DTARSINE_BUILD_BENCH=OFF
cmake --build "$build" -j"${JOBS:-$(nproc)}" --target validation_vst3_test

export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1 second_deadlock_stack=1 suppressions=$root/scripts/tsan-suppressions.txt}"

xvfb-run -a -s "-screen 0 1600x1200x24" \
    ctest --test-dir "$build" --output-on-failure --timeout 1800 -R "Vst3Validation\.(ParameterChanges|DenseRandom)"
