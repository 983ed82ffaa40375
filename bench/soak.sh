#!/usr/bin/env bash
# Builds the program and the soak driver (build/) and runs the load soak on
# loopback: REQUESTS requests at CONNECTIONS connections (default 200000 64),
# reads, writes and generator commands mixed (MIX "reads": reads only).
# Usage: bench/soak.sh [REQUESTS] [CONNECTIONS] [MIX]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
tools/build.sh -DDORIX_BUILD_TESTS=ON -DDORIX_BUILD_BENCH=ON
exec "$build/bench/soak" "$@"
