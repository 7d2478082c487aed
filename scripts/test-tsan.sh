#!/usr/bin/env bash
# Builds the unit tests with ThreadSanitizer (build-tsan) and runs them; the first report ends its test with a
# failure. Slow, so not part of the test command; CI runs it after that (.ci/run), and so should anyone who changes
# what threads share. There are no suppressions: a report is a fault to find.
#   JOBS=6 bash scripts/test-tsan.sh [ctest arguments, e.g. -R ProcessorLifetime]
#   bash scripts/test-tsan.sh --build-only
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${JOBS:-$(nproc)}

cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSORRELIN_TSAN=ON -DSORRELIN_BENCH=OFF \
      -DSORRELIN_HOST_TESTS=OFF
cmake --build build-tsan -j "$jobs" --target sorrelin_tests
if [ "${1:-}" = "--build-only" ]; then
    exit 0
fi

export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 history_size=4"
xvfb-run -a --server-args="-screen 0 1280x1024x24" \
    ctest --test-dir build-tsan -j "$jobs" --timeout 900 --output-on-failure "$@"
