#!/usr/bin/env bash
# Builds the benchmarks and measures generator and time-out timer accuracy,
# idle and under about 1000 loopback requests per second (about a minute).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/build.sh -DDORIX_BUILD_BENCH=ON
"${BUILD_DIR:-build}/bench/timer_accuracy_bench" "$@"
