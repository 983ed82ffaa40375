#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program: the window on a
# simulated board at address 0, card 0 open and the server listening on 8080.
# Without a display it serves headless instead. Arguments replace the default
# ones, e.g. tools/run.sh --headless --simulate=0,2 --open=0,2 --start.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh run
tools/build.sh -DDORIX_BUILD_TESTS=OFF
args=("$@")
if [ ${#args[@]} -eq 0 ]; then
    args=(--simulate=0 --open=0 --start --port=8080 --origin='*')
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
        echo "run.sh: no display, serving without a window (--headless)" >&2
        args=(--headless "${args[@]}")
    fi
fi
exec build/src/app/k8055-dorix "${args[@]}"
