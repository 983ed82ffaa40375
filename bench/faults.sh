#!/usr/bin/env bash
# Builds the program and the fault soak (build/) and runs it on loopback:
# garbage, oversized requests, thousands of idle connections, client resets,
# then plain load; SCALE multiplies the counts (default 1).
# Usage: bench/faults.sh [SCALE]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
tools/build.sh -DDORIX_BUILD_TESTS=ON -DDORIX_BUILD_BENCH=ON
exec "$build/bench/faults" "$@"
