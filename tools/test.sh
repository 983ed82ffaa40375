#!/usr/bin/env bash
# Installs what is missing, builds, checks formatting and runs every test:
# the suite as built normally, the same suite under AddressSanitizer and
# UndefinedBehaviorSanitizer (build-asan/), the Debian package's checks (the
# package packed from build/) and a bounded fuzzing run (build-fuzz/, see
# fuzz/README.md). Ends with how long each step took.
#
# The suites spend most of their time waiting (a browser, timers, sockets),
# so the next build runs beside each suite, at a lower priority: the suites
# keep the machine first and must pass with the load anyway.
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
build=${BUILD_DIR:-build}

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

# One build beside the suite: its output is kept in a file and shown only
# when it fails.
beside_pid=""
beside_name=""
mkdir -p "$build"
start_beside() {
    beside_name=$1
    shift
    (
        started=$SECONDS
        nice -n 10 "$@"
        echo "took $((SECONDS - started)) s"
    ) >"$build/beside.log" 2>&1 &
    beside_pid=$!
}
wait_beside() {
    if ! wait "$beside_pid"; then
        cat "$build/beside.log"
        echo "$beside_name FAILED" >&2
        exit 1
    fi
    steps+=("$(printf '%5s    %s beside it: %s' '' "$beside_name" "$(tail -n 1 "$build/beside.log")")")
}

tools/install-deps.sh test
tools/check-format.sh
tools/check-layers.sh
# The browser test's one package, exactly as locked; browsers come from Debian.
(cd tests/browser && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
step_done "dependencies, format and layer checks"

tools/build.sh -DDORIX_BUILD_TESTS=ON
step_done "build"

start_beside "the build under the sanitizers" \
    env BUILD_DIR="$build-asan" tools/build.sh -DDORIX_BUILD_TESTS=ON -DDORIX_SANITIZE=ON
ctest --test-dir "$build" --output-on-failure -j2
step_done "test suite"
wait_beside
step_done "the rest of the build under the sanitizers"

echo "== test suite under AddressSanitizer + UndefinedBehaviorSanitizer"
start_beside "the fuzz targets' build" fuzz/run.sh --build-only
ctest --test-dir "$build-asan" --output-on-failure -j2
step_done "test suite under the sanitizers"
wait_beside
step_done "the rest of the fuzz targets' build"

echo "== the Debian package, from the build above"
PACKAGE_DIR="$build" tools/check-package.sh
step_done "package and its checks"

echo "== fuzzing, ${FUZZ_SECONDS:-60}s per target"
fuzz/run.sh "${FUZZ_SECONDS:-60}"
step_done "fuzzing"
