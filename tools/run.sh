#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program. Without a board
# plugged in it runs on a simulated board at address 0 (extra arguments are
# passed to the program, e.g. --simulate=0,2).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh run
tools/build.sh -DDORIX_BUILD_TESTS=OFF
args=("$@")
if [ ${#args[@]} -eq 0 ]; then
    args=(--headless --simulate=0 --open=0 --start --port=8080 --origin='*')
fi
exec build/src/app/k8055-dorix "${args[@]}"
