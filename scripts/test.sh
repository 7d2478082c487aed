#!/usr/bin/env bash
# Builds everything and runs the whole test suite: unit, real-host and editor tests, pluginval on the VST3 and
# the LV2 (skipped with a line saying so when pluginval is not found, see scripts/lib/find-pluginval.sh), then the
# unit tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc)
export CTEST_OUTPUT_ON_FAILURE=1

source scripts/lib/find-pluginval.sh
find_pluginval
# Without pluginval the configure step is told so, and the build leaves the pluginval checks out.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DPLUGINVAL="${pluginval:-PLUGINVAL-NOTFOUND}"
cmake --build build -j "$jobs"
xvfb-run -a --server-args="-screen 0 1280x1024x24" ctest --test-dir build -j "$jobs" --timeout 300

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSORRELIN_SANITIZE=ON -DSORRELIN_BENCH=OFF -DSORRELIN_HOST_TESTS=OFF
cmake --build build-asan -j "$jobs" --target sorrelin_tests
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    xvfb-run -a --server-args="-screen 0 1280x1024x24" ctest --test-dir build-asan -j "$jobs" --timeout 600
