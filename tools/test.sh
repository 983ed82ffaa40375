#!/usr/bin/env bash
# Installs what is missing, builds, checks formatting and runs every test:
# the suite as built normally, the same suite under AddressSanitizer and
# UndefinedBehaviorSanitizer (build-asan/), the Debian package's checks (the
# package packed from build/) and a bounded fuzzing run (build-fuzz/, see
# fuzz/README.md). Ends with how long each step took.
set -euo pipefail
cd "$(dirname "$0")/.."

steps=()
step_start=$SECONDS
# Ends the step begun at the last call: its name and how long it took.
step_done() {
    steps+=("$(printf '%5d s  %s' $((SECONDS - step_start)) "$1")")
    step_start=$SECONDS
}
say_times() {
    echo "== time taken"
    printf '%s\n' "${steps[@]}"
    printf '%5d s  in all\n' "$SECONDS"
}
trap say_times EXIT

tools/install-deps.sh test
tools/check-format.sh
tools/check-layers.sh
# The browser test's one package, exactly as locked; browsers come from Debian.
(cd tests/browser && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
step_done "dependencies, format and layer checks"
build=${BUILD_DIR:-build}

tools/build.sh -DDORIX_BUILD_TESTS=ON
step_done "build"
ctest --test-dir "$build" --output-on-failure -j2
step_done "test suite"

echo "== test suite under AddressSanitizer + UndefinedBehaviorSanitizer"
# Built with clang, which compiles the sanitized build a third faster than gcc
# (the normal build above is gcc's, as the package is).
BUILD_DIR="$build-asan" tools/build.sh -DDORIX_BUILD_TESTS=ON -DDORIX_SANITIZE=ON -DCMAKE_CXX_COMPILER=clang++
step_done "build under the sanitizers"
ctest --test-dir "$build-asan" --output-on-failure -j2
step_done "test suite under the sanitizers"

echo "== the Debian package, from the build above"
PACKAGE_DIR="$build" tools/check-package.sh
step_done "package and its checks"

echo "== fuzzing, ${FUZZ_SECONDS:-60}s per target"
fuzz/run.sh "${FUZZ_SECONDS:-60}"
step_done "fuzz build and fuzzing"
