#!/usr/bin/env bash
# The Windows build, on Debian 12, from Debian's packages and source packages
# only (see tools/windows/README.md):
#   1. installs the cross tools (MinGW-w64, Wine, NSIS) when missing;
#   2. builds qtbase and libmosquitto for Windows from Debian's sources, once,
#      into ~/.cache/k8055-dorix-windows (reused while their recipe stays);
#   3. cross-builds the program and its test suites (build-windows/build);
#   4. runs the suites under Wine;
#   5. gathers the program and makes the installer and the portable zip
#      (build-windows/k8055-dorix-<version>-setup.exe, -windows.zip);
#   6. installs it silently under Wine, talks HTTP to the installed program
#      from Linux, uninstalls it, and takes a picture of its window.
# Ends with how long each step took.
set -euo pipefail
cd "$(dirname "$0")/.."

steps=()
step_start=$SECONDS
step_done() {
    steps+=("$(printf '%5d s  %s' $((SECONDS - step_start)) "$1")")
    step_start=$SECONDS
}
say_times() {
    echo "== time taken (Windows)"
    printf '%s\n' "${steps[@]}"
    printf '%5d s  in all\n' "$SECONDS"
}
trap say_times EXIT

tools/windows/install-tools.sh
step_done "cross tools"
tools/windows/build-libraries.sh
step_done "Windows libraries (cached)"
tools/windows/build-program.sh
step_done "cross build"
echo "== test suites under Wine"
tools/windows/run-tests.sh
step_done "test suites under Wine"
tools/windows/deploy.sh
tools/windows/package.sh
step_done "installer and zip"
tools/windows/check-install.sh
tools/windows/screenshot.sh
step_done "install, HTTP, uninstall and window checks"
