#!/usr/bin/env bash
# Runs the cross-built suites under Wine (CTest runs each through
# run-under-wine.sh), two at a time as on Linux.
set -euo pipefail
cd "$(dirname "$0")/../.."
source tools/windows/wine-env.sh
# Wine's server and services started once, before two suites start at the
# same moment: two first starts at once can leave one waiting for good.
wine cmd /c exit >/dev/null 2>&1
ctest --test-dir build-windows/build --output-on-failure -j2 "$@"
