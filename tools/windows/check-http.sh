#!/usr/bin/env bash
# Starts the Windows program headless under Wine and talks to it from Linux
# over loopback, as a lab page would:
#   1. with USB boards (Wine offers none): it starts anyway and says so;
#   2. with a simulated card 0: commands drive it, and the lab page's event
#      stream carries what they set.
# Usage: check-http.sh PROGRAM.exe
set -euo pipefail
source "$(dirname "$0")/wine-env.sh"
program=$1
work=$(mktemp -d)
pid=""
stop() {
    [ -z "$pid" ] || kill "$pid" 2>/dev/null || true
    wineserver -k 2>/dev/null || true
    rm -rf "$work"
}
trap stop EXIT

# Waits (at most 120 s: Wine starts slowly on a loaded machine) until the
# program's standard error has a line matching $1.
wait_for_line() {
    for _ in $(seq 1 240); do
        grep -q "$1" "$work/stderr" && return 0
        kill -0 "$pid" 2>/dev/null || { echo "the program ended:" >&2; cat "$work/stderr" >&2; return 1; }
        sleep 0.5
    done
    echo "no line matching '$1' in 120 s:" >&2
    cat "$work/stderr" >&2
    return 1
}

start() {
    local port=$1
    shift
    wine "$program" --headless --start --port="$port" --origin='*' \
        --settings="$(windows_path "$work/settings-$port.ini")" "$@" >"$work/stdout" 2>"$work/stderr" &
    pid=$!
    wait_for_line "listening on\|not listening"
}

get() {
    curl -sS --max-time 30 "http://127.0.0.1:$1$2"
}

echo "== the Windows program under Wine, USB boards (none here)"
port=$((20000 + RANDOM % 10000))
start "$port"
grep -q "no card was found" "$work/stderr" ||
    { echo "it did not say that no board was found:" >&2; cat "$work/stderr" >&2; exit 1; }
grep "k8055-dorix:" "$work/stderr"
kill "$pid"
wait "$pid" 2>/dev/null || true
pid=""

echo "== the Windows program under Wine, simulated card 0"
port=$((port + 1))
start "$port" --simulate=0 --open=0
grep -q "listening on" "$work/stderr" || { cat "$work/stderr" >&2; exit 1; }
[ "$(get "$port" "/DORIX-COMMAND/CARD0/writealldigital(4)")" = OK ]
[ "$(get "$port" "/DORIX-COMMAND/CARD0/outputanalogchannel(2,173)")" = OK ]
echo "readallinputs(): $(get "$port" "/DORIX-COMMAND/CARD0/readallinputs()")"
# The stream does not end: what came in 5 s.
curl -s -N --max-time 5 "http://127.0.0.1:$port/DORIX-EVENTS/CARD0" >"$work/events" || true
grep -q '"OUT":{"ANALOG":{"A":0,"B":173},"DIGITAL":4}' "$work/events" ||
    { echo "the event stream did not carry the outputs set:" >&2; cat "$work/events" >&2; exit 1; }
echo "event stream: $(grep -m1 '^data:' "$work/events")"
echo "== HTTP from Linux to the Windows program: ok"
