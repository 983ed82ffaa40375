#!/usr/bin/env bash
# Watching one card: 1, 10, 100 and 250 watchers on a simulated board, each
# wanting 20 updates a second, by event stream and, for the same freshness, by
# polling `jsonstatus` every 50 ms. For each: board status reads per second,
# the server's CPU, and the delay from an output write to the moment each
# watcher sees it (p50/p99). Loopback only; each run is bounded.
#
# Two instances of the program, headless on simulated board 0: the stream one
# with --trace-board (its status reads are counted from the trace), the poll
# one without (each logged `jsonstatus` request is one status read; a trace of
# thousands of requests a second would load it). The machine is shared, so
# the two take turns for ROUNDS rounds and the medians are printed.
#
# Usage: bench/watchers.sh [SECONDS_PER_RUN [ROUNDS]]   (default 5 s, 3 rounds)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-5}
rounds=${2:-3}
build=${BUILD_DIR:-build}

[ -d "$build" ] || tools/build.sh >/dev/null
cmake --build "$build" --target k8055-dorix >/dev/null
work=$(mktemp -d)
g++ -O2 -std=c++20 -o "$work/watchclient" bench/watchclient.cpp

source bench/lib.sh

start_program() { # name extra-arguments...; sets port and pid
    local name=$1
    shift
    port=$(free_port)
    "$build/src/app/k8055-dorix" --headless --simulate=0 --open=0 --start --port="$port" \
        --origin='*' --settings="$work/$name.ini" "$@" >"$work/$name.log" 2>"$work/$name.err" &
    pid=$!
    pids+=("$pid")
    wait_listening "$port"
}

start_program stream --trace-board
stream_port=$port stream_pid=$pid
start_program poll
poll_port=$port poll_pid=$pid
ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
stream_reads() { grep -c 'ReadAllDigital' "$work/stream.err" || true; }
poll_reads() { grep -c 'COM: jsonstatus()' "$work/poll.log" || true; }

# One run; prints: reads/s cpu% p50 p99 missed requests/s failed. Reads and
# CPU are taken over a window inside the run: from 1 s after the client
# started (every watcher connected) to 0.5 s before its end.
run() { # mode watchers
    local mode=$1 watchers=$2 port pid reads0 reads1 cpu0 cpu1 time0 time1 client line
    if [ "$mode" = stream ]; then port=$stream_port pid=$stream_pid; else port=$poll_port pid=$poll_pid; fi
    sleep 0.3 # the sampler of the run before goes idle
    "$work/watchclient" "$port" "$mode" "$watchers" "$seconds" >"$work/client.out" &
    client=$!
    sleep 1
    reads0=$("${mode}_reads") cpu0=$(cpu_ticks "$pid") time0=$(date +%s%N)
    sleep "$(awk -v s="$seconds" 'BEGIN { print s - 1.5 }')"
    reads1=$("${mode}_reads") cpu1=$(cpu_ticks "$pid") time1=$(date +%s%N)
    wait "$client"
    line=$(cat "$work/client.out")
    echo "  $line" >&2
    awk -v r=$((reads1 - reads0)) -v c=$((cpu1 - cpu0)) -v t="$ticks" \
        -v s="$(((time1 - time0) / 1000000))" -v l="$line" '
        BEGIN {
            s /= 1000
            n = split(l, f, " ")
            for (i = 1; i <= n; i++) { split(f[i], kv, "="); v[kv[1]] = kv[2] }
            printf "%.1f %.1f %s %s %s %s %s\n", r / s, 100 * c / t / s, v["p50_ms"], v["p99_ms"],
                v["missed"], v["request_rate"], v["failed"]
        }'
}

results="$work/results"
for round in $(seq "$rounds"); do
    echo "round $round of $rounds" >&2
    for watchers in 1 10 100 250; do
        for mode in stream poll; do
            echo "$mode $watchers $(run "$mode" "$watchers")" >>"$results"
        done
    done
done

echo
echo "Watchers of card 0 on a simulated board, each wanting 20 updates/s (sample period 50 ms),"
echo "${seconds} s per run, median of ${rounds} rounds; delay = output write sent to state seen."
python3 - "$results" <<'PY'
import statistics, sys
rows = {}
for line in open(sys.argv[1]):
    mode, watchers, *figures = line.split()
    rows.setdefault((int(watchers), mode), []).append([float(x) for x in figures])
def med(key, i):
    return statistics.median(r[i] for r in rows[key])
print()
print("| watchers | stream: board reads/s | stream: server CPU % | stream: p50 / p99 delay ms "
      "| poll: requests/s (= board reads/s) | poll: server CPU % | poll: p50 / p99 delay ms "
      "| missed (stream / poll) | failed (stream / poll) |")
print("|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
base = None
for watchers in sorted({k[0] for k in rows}):
    s, p = (watchers, "stream"), (watchers, "poll")
    reads = med(s, 0)
    base = base or reads
    print(f"| {watchers} | {reads:.1f} ({100 * (reads - base) / base:+.1f} %) | {med(s, 1):.1f} "
          f"| {med(s, 2):.1f} / {med(s, 3):.1f} | {med(p, 0):.0f} | {med(p, 1):.1f} "
          f"| {med(p, 2):.1f} / {med(p, 3):.1f} | {med(s, 4):.0f} / {med(p, 4):.0f} "
          f"| {med(s, 6):.0f} / {med(p, 6):.0f} |")
PY
