#!/usr/bin/env bash
# The MQTT bridge's cost and latency, on simulated boards over loopback:
# 1. mqtt_latency: command publish -> answer and answer -> state p50/p99,
#    next to the HTTP request's latency for the same command, same run;
# 2. the HTTP request rate (readallinputs, the project's load client) of the
#    program with the bridge on, a generator keeping card 0's state changing
#    and mosquitto_sub attached to every topic, against the same program
#    without the bridge; the two take turns for ROUNDS rounds, medians and
#    their ratio are printed (target: at least 0.9).
# A broker of its own on a free loopback port; everything stops by itself.
#
# Usage: bench/mqtt.sh [SECONDS_PER_RUN [ROUNDS [COUNT]]]   (default 3 s, 5 rounds, 300)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-3}
rounds=${2:-5}
count=${3:-300}

command -v mosquitto >/dev/null && command -v mosquitto_sub >/dev/null || tools/install-deps.sh test
mosquitto=$(command -v mosquitto || echo /usr/sbin/mosquitto)
build=${BUILD_DIR:-build}
# Only what this bench runs: the program and the latency client.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDORIX_BUILD_TESTS=ON \
    -DDORIX_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target k8055-dorix mqtt_latency >/dev/null
work=$(mktemp -d)
g++ -O2 -std=c++20 -pthread -o "$work/loadclient" bench/loadclient.cpp

source bench/lib.sh

echo "== latency ($count of each)"
"$build/bench/mqtt_latency" "$count"

broker_port=$(free_port)
printf 'listener %s 127.0.0.1\nallow_anonymous true\npersistence false\nset_tcp_nodelay true\n' "$broker_port" >"$work/mosquitto.conf"
"$mosquitto" -c "$work/mosquitto.conf" 2>"$work/mosquitto.log" &
pids+=($!)
wait_listening "$broker_port"
stdbuf -oL mosquitto_sub -p "$broker_port" -t '#' -v >"$work/subscriber.log" &
pids+=($!)

started_port=
start_program() { # name extra-arguments... (sets started_port)
    local port
    port=$(free_port)
    "$build/src/app/k8055-dorix" --headless --simulate=0 --open=0 --start --port="$port" \
        --origin='*' --settings="$work/$1.ini" "${@:2}" >"$work/$1.log" 2>"$work/$1.err" &
    pids+=($!)
    wait_listening "$port"
    # A triangle at 10 Hz (a step every millisecond) on analog output 1: the state changes at every sample.
    for command in 'generatortype(1,5)' 'generatorfrequency(1,10)' 'generatorstart(1)'; do
        exec 3<>"/dev/tcp/127.0.0.1/$port"
        printf 'GET /DORIX-COMMAND/CARD0/%s HTTP/1.1\r\n\r\n' "$command" >&3
        cat <&3 >/dev/null
        exec 3>&-
    done
    started_port=$port
}
# Not in a subshell, so that the programs are stopped at the end.
start_program plain
plain_port=$started_port
start_program bridge --mqtt="mqtt://127.0.0.1:$broker_port/bench/rate"
bridge_port=$started_port

plain_rates=() bridge_rates=()
echo "== HTTP rate, readallinputs, 10 connections, ${seconds}s per run, $rounds rounds, load $(cut -d' ' -f1-3 /proc/loadavg)"
for _ in $(seq "$rounds"); do
    p=$("$work/loadclient" "$plain_port" '/DORIX-COMMAND/CARD0/readallinputs()' 10 "$seconds")
    b=$("$work/loadclient" "$bridge_port" '/DORIX-COMMAND/CARD0/readallinputs()' 10 "$seconds")
    echo "without: $p | with: $b" >&2
    plain_rates+=("$(field rate "$p")")
    bridge_rates+=("$(field rate "$b")")
done
plain=$(printf '%s\n' "${plain_rates[@]}" | median)
bridge=$(printf '%s\n' "${bridge_rates[@]}" | median)
states=$(grep -c '^bench/rate/card0/state ' "$work/subscriber.log" || true)
printf 'without bridge: rate=%s | with bridge and subscriber: rate=%s | ratio=%s | states received by the subscriber: %s\n' \
    "$plain" "$bridge" "$(awk -v a="$bridge" -v b="$plain" 'BEGIN { printf "%.2f", a / b }')" "$states"
