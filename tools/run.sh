#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program: the window on a
# simulated board at address 0, card 0 open and the server listening on 8080.
# Without a display it serves headless instead. Arguments replace the defaults
# they name and keep the others (tools/run-arguments.sh), e.g.
# tools/run.sh --headless --port=8081, or tools/run.sh --usb for real boards.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh run
tools/build.sh -DDORIX_BUILD_TESTS=OFF
mapfile -d '' -t args < <(tools/run-arguments.sh "$@")
exec build/src/app/k8055-dorix "${args[@]}"
