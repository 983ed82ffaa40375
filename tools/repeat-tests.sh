#!/usr/bin/env bash
# Runs the test suite N times with a CPU load beside it and says, for each
# test that failed at least once, how often; the output of every failed test
# is kept. A flaky test shows here long before it blocks somebody's submission.
#
# Usage: tools/repeat-tests.sh [-l LOAD] [-R REGEX] [-b BUILD_DIR] N
#   -l LOAD   busy loops beside the suite (default: one per core; 0: none)
#   -R REGEX  only the tests whose names match (ctest -R)
#   -b DIR    the build folder to test (default: build, or $BUILD_DIR)
# Build first (tools/build.sh -DDORIX_BUILD_TESTS=ON); this only runs.
set -euo pipefail
cd "$(dirname "$0")/.."

load=$(nproc)
regex=()
build=${BUILD_DIR:-build}
while getopts "l:R:b:" option; do
    case $option in
    l) load=$OPTARG ;;
    R) regex=(-R "$OPTARG") ;;
    b) build=$OPTARG ;;
    *) exit 2 ;;
    esac
done
shift $((OPTIND - 1))
runs=${1:?usage: tools/repeat-tests.sh [-l LOAD] [-R REGEX] [-b BUILD_DIR] N}
[ -f "$build/CTestTestfile.cmake" ] || { echo "no tests built in $build/" >&2; exit 2; }

logs=$build/repeat-tests
rm -rf "$logs"
mkdir -p "$logs"

loaders=()
stop_load() {
    [ ${#loaders[@]} -eq 0 ] || kill "${loaders[@]}" 2>/dev/null || true
    wait 2>/dev/null || true
}
trap stop_load EXIT
for _ in $(seq 1 "$load"); do
    (while :; do :; done) &
    loaders+=($!)
done

declare -A failures=()
failed_runs=0
for run in $(seq 1 "$runs"); do
    start=$SECONDS
    log=$logs/run-$run.log
    if ctest --test-dir "$build" --output-on-failure -j2 "${regex[@]}" >"$log" 2>&1; then
        echo "run $run/$runs: passed ($((SECONDS - start)) s)"
        rm -f "$log"
        continue
    fi
    failed_runs=$((failed_runs + 1))
    # ctest lists the failed tests after this line as "  N - name (Failed)".
    names=$(sed -n '/The following tests FAILED/,$p' "$log" |
        sed -n 's/^[[:space:]]*[0-9]* - \([^ ]*\) .*/\1/p')
    [ -n "$names" ] || names="(ctest-itself)"
    for name in $names; do
        failures[$name]=$((${failures[$name]:-0} + 1))
    done
    echo "run $run/$runs: FAILED $(echo $names) ($((SECONDS - start)) s; $log)"
done

echo "== $runs runs with $load busy loops beside: $failed_runs failed"
for name in "${!failures[@]}"; do
    echo "${failures[$name]} of $runs: $name"
done | sort -rn
[ "$failed_runs" -eq 0 ]
