#!/usr/bin/env bash
# Runs the cross-built suites under Wine (CTest runs each through
# run-under-wine.sh), two at a time as on Linux.
set -euo pipefail
cd "$(dirname "$0")/../.."
source tools/windows/wine-env.sh
ctest --test-dir build-windows/build --output-on-failure -j2 "$@"
