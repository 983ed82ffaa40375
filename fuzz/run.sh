#!/usr/bin/env bash
# Builds the fuzz targets into build-fuzz/ (clang, libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs them side by side, each for SECONDS
# (default 60).
# Exits non-zero if any target ends on a crash, leak, sanitizer report, failed check or
# hang; the input that did it is kept in build-fuzz/artifacts/.
# Usage: fuzz/run.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
[ $# -gt 0 ] && shift
build=${FUZZ_BUILD_DIR:-build-fuzz}

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for source in fuzz/*_fuzzer.cpp; do
        targets+=("$(basename "$source" .cpp)")
    done
fi

# Only the fuzz targets and the core library they link are built here.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" \
    -DCMAKE_CXX_COMPILER=clang++ -DDORIX_FUZZ=ON -DDORIX_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target "${targets[@]}"

# With AddressSanitizer's default quarantine of 256 MB the request fuzzer
# passed 1 GB in ten minutes, all of it sanitizer and fuzzer bookkeeping (the
# same inputs replayed without them keep the process flat at 12.5 MB); 64 MB
# keeps an hour's run well within the memory limit below.
export ASAN_OPTIONS=${ASAN_OPTIONS:-quarantine_size_mb=64}

mkdir -p "$build/artifacts"
# The targets run side by side (one per core on a 2-core machine), each into
# its own log; the logs are shown once all have ended.
pids=()
for target in "${targets[@]}"; do
    corpus="$build/corpus/$target"
    mkdir -p "$corpus"
    args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=262144
          -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-")
    [ -f "fuzz/$target.dict" ] && args+=(-dict="fuzz/$target.dict")
    seeds=()
    [ -d "fuzz/corpus/$target" ] && seeds=("fuzz/corpus/$target")
    # New inputs go to the scratch corpus; the seeds in the repository stay as they are.
    "$build/fuzz/$target" "${args[@]}" "$corpus" "${seeds[@]}" >"$build/$target.log" 2>&1 &
    pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
    target=${targets[$i]}
    status=0
    wait "${pids[$i]}" || status=$?
    echo "== $target for ${seconds}s"
    # Everything except libFuzzer's progress lines and its dictionary advice.
    grep -v -E '^#[0-9]+[[:space:]]+(NEW|REDUCE|pulse|RELOAD)|^[[:space:]]+NEW_FUNC' "$build/$target.log" |
        sed '/^###### Recommended dictionary/,/^###### End of recommended dictionary/d' || true
    if [ "$status" -ne 0 ]; then
        echo "$target FAILED (exit $status); the input is kept in $build/artifacts/"
        failed=$status
    fi
done
exit "$failed"
