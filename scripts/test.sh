#!/usr/bin/env bash
# Builds everything and runs the whole test suite: unit, real-host and editor tests, then the unit tests again
# under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc)
export CTEST_OUTPUT_ON_FAILURE=1

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$jobs"
xvfb-run -a --server-args="-screen 0 1280x1024x24" ctest --test-dir build -j "$jobs" --timeout 300

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSORRELIN_SANITIZE=ON -DSORRELIN_BENCH=OFF -DSORRELIN_HOST_TESTS=OFF
cmake --build build-asan -j "$jobs" --target sorrelin_tests
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    xvfb-run -a --server-args="-screen 0 1280x1024x24" ctest --test-dir build-asan -j "$jobs" --timeout 600
