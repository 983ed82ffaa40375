#!/usr/bin/env bash
# Installs what is missing, builds, checks formatting and runs every test:
# the suite as built normally, the same suite under AddressSanitizer and
# UndefinedBehaviorSanitizer (build-asan/), the Debian package's checks (the
# package packed from build/) and a bounded fuzzing run (build-fuzz/, see
# fuzz/README.md).
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
tools/install-deps.sh test
tools/check-format.sh
tools/check-layers.sh
# The browser test's one package, exactly as locked; browsers come from Debian.
(cd tests/browser && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
build=${BUILD_DIR:-build}

tools/build.sh -DDORIX_BUILD_TESTS=ON
ctest --test-dir "$build" --output-on-failure -j2

echo "== test suite under AddressSanitizer + UndefinedBehaviorSanitizer"
BUILD_DIR="$build-asan" tools/build.sh -DDORIX_BUILD_TESTS=ON -DDORIX_SANITIZE=ON
ctest --test-dir "$build-asan" --output-on-failure -j2

echo "== the Debian package, from the build above"
PACKAGE_DIR="$build" tools/check-package.sh

echo "== fuzzing, ${FUZZ_SECONDS:-60}s per target"
fuzz/run.sh "${FUZZ_SECONDS:-60}"
