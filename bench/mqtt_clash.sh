#!/usr/bin/env bash
# Two programs on one broker with the same MQTT client id: each connect makes
# the broker close the other's connection. Counts what a subscriber on '#'
# receives in SECONDS (messages per minute, scaled) and how often each program
# connected, and shows what each program told its operator about it.
# A broker of its own on a free loopback port; everything stops by itself.
#
# Usage: bench/mqtt_clash.sh [SECONDS [WARMUP]]   (default 60 s, counting from 1 s
# after the programs started; WARMUP seconds later to see the settled rate)
# PROGRAM=path runs another build of the program (e.g. an older one).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
warmup=${2:-1}

command -v mosquitto >/dev/null && command -v mosquitto_sub >/dev/null || tools/install-deps.sh test
mosquitto=$(command -v mosquitto || echo /usr/sbin/mosquitto)
build=${BUILD_DIR:-build}
program=${PROGRAM:-}
if [[ -z $program ]]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$build" --target k8055-dorix >/dev/null
    program=$build/src/app/k8055-dorix
fi
work=$(mktemp -d)
source bench/lib.sh

broker_port=$(free_port)
printf 'listener %s 127.0.0.1\nallow_anonymous true\npersistence false\nset_tcp_nodelay true\n' "$broker_port" >"$work/mosquitto.conf"
"$mosquitto" -c "$work/mosquitto.conf" 2>"$work/mosquitto.log" &
pids+=($!)
wait_listening "$broker_port"

start_program() { # name topic-prefix
    printf '[MQTT]\nURL=mqtt://127.0.0.1:%s/%s\nClientId=bench-same-id\n' "$broker_port" "$2" >"$work/$1.ini"
    "$program" --headless --simulate=0 --open=0 --start --port="$(free_port)" \
        --settings="$work/$1.ini" >"$work/$1.log" 2>"$work/$1.err" &
    pids+=($!)
}
# Different topics, the same id (before the default id took the prefix in,
# two programs on one machine got the same one without asking).
start_program first bench/first
start_program second bench/second
sleep "$warmup"
stdbuf -oL mosquitto_sub -p "$broker_port" -t '#' -v >"$work/subscriber.log" &
pids+=($!)
sleep "$seconds"

messages=$(wc -l <"$work/subscriber.log")
echo "== two programs sharing the client id, ${seconds}s from ${warmup}s after their start, load $(cut -d' ' -f1-3 /proc/loadavg)"
printf 'messages received on #: %s (%s per minute)\n' "$messages" \
    "$(awk -v n="$messages" -v s="$seconds" 'BEGIN { printf "%.0f", n * 60 / s }')"
for name in first second; do
    printf '%s: connected %s times in all, status messages seen: %s\n' "$name" \
        "$(grep -c 'MQTT: connected' "$work/$name.log" || true)" \
        "$(grep -c "^bench/$name/status " "$work/subscriber.log" || true)"
    # How often the operator was told, in the protocol log and on standard error.
    printf '  told: %s times in the log, %s on standard error\n' \
        "$(grep -c 'keeps closing the connection' "$work/$name.log" || true)" \
        "$(grep -c 'keeps closing the connection' "$work/$name.err" || true)"
    grep -h -m1 'keeps closing the connection' "$work/$name.err" | sed 's/^/  /' || true
done
