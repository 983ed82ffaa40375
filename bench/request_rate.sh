#!/usr/bin/env bash
# Completed responses per second and p50/p99 latency of `readallinputs` on a
# simulated board, one connection per request, at 1 and 10 connections at a
# time: the program headless, the program with its window shown under Xvfb
# (every request logged into the window's protocol log), and nginx (one
# worker, a fixed short body) in the same run, with the ratios to nginx. The
# windowed program reports at the end the longest time its event loop stood
# still and how often the log view was painted. Loopback only; each run is
# bounded.
#
# The machine is shared, so the servers take turns: ROUNDS runs of each,
# alternating, and the median of each figure is reported.
#
# Usage: bench/request_rate.sh [SECONDS_PER_RUN [ROUNDS]]   (default 3 s, 3 rounds)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-3}
rounds=${2:-3}

command -v nginx >/dev/null || {
    echo "Installing nginx (its service is not started)"
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq nginx >/dev/null
}
nginx=$(command -v nginx || echo /usr/sbin/nginx)
command -v Xvfb >/dev/null || tools/install-deps.sh test

# Builds with the options the build directory already has (tests stay as
# they are configured).
tools/build.sh >/dev/null
work=$(mktemp -d)
g++ -O2 -std=c++20 -pthread -o "$work/loadclient" bench/loadclient.cpp

source bench/lib.sh

# The program: headless, simulated board 0 opened, log lines into a file.
dorix_port=$(free_port)
build/src/app/k8055-dorix --headless --simulate=0 --open=0 --start --port="$dorix_port" \
    --origin='*' --settings="$work/dorix.ini" >"$work/dorix.log" 2>"$work/dorix.err" &
pids+=($!)
dorix_pid=$!
wait_listening "$dorix_port"

# The program again, with its window on a virtual display of its own.
exec {display_fd}<> <(:)
Xvfb -displayfd "$display_fd" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
read -r -t 10 display_number <&"$display_fd" || { echo "Xvfb did not start" >&2; exit 1; }
window_port=$(free_port)
DISPLAY=":$display_number" build/src/app/k8055-dorix --simulate=0 --open=0 --start \
    --port="$window_port" --origin='*' --report-stalls --settings="$work/window.ini" \
    >"$work/window.out" 2>"$work/window.err" &
pids+=($!)
window_pid=$!
wait_listening "$window_port"

# nginx: one worker, no access log, the same kind of short plain-text body.
nginx_port=$(free_port)
mkdir -p "$work/nginx"
cat >"$work/nginx/nginx.conf" <<CONF
worker_processes 1;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 1024; }
http {
    access_log off;
    client_body_temp_path $work/nginx;
    proxy_temp_path $work/nginx;
    fastcgi_temp_path $work/nginx;
    uwsgi_temp_path $work/nginx;
    scgi_temp_path $work/nginx;
    server {
        listen 127.0.0.1:$nginx_port;
        location / { default_type text/plain; return 200 "0|0|0|0|0"; }
    }
}
CONF
"$nginx" -c "$work/nginx/nginx.conf" -p "$work/nginx" &
pids+=($!)
wait_listening "$nginx_port"
nginx_pids=($(pgrep -P "${pids[-1]}") "${pids[-1]}")

cpu_ticks() { # pids...: user+system clock ticks used so far
    local total=0 pid
    for pid in "$@"; do
        total=$((total + $(awk '{ print $14 + $15 }' "/proc/$pid/stat")))
    done
    echo "$total"
}

run() { # label port path connections pids...
    local line before after completed
    before=$(cpu_ticks "${@:5}")
    line=$("$work/loadclient" "$2" "$3" "$4" "$seconds")
    after=$(cpu_ticks "${@:5}")
    completed=$(field completed "$line")
    # Server CPU time per response: less shaken by other load than the rate.
    line="$line cpu_us=$(awk -v t=$((after - before)) -v hz="$(getconf CLK_TCK)" -v n="$completed" \
        'BEGIN { printf "%.1f", t * 1e6 / hz / (n + 200) }')"
    printf '%-6s c=%-3s %s\n' "$1" "$4" "$line" >&2
    echo "$line"
}

echo "readallinputs, ${seconds}s per run, $rounds rounds, $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)" >&2
for c in 1 10; do
    dorix_runs=() window_runs=() nginx_runs=()
    for _ in $(seq "$rounds"); do
        dorix_runs+=("$(run dorix "$dorix_port" '/DORIX-COMMAND/CARD0/readallinputs()' "$c" "$dorix_pid")")
        window_runs+=("$(run window "$window_port" '/DORIX-COMMAND/CARD0/readallinputs()' "$c" "$window_pid")")
        nginx_runs+=("$(run nginx "$nginx_port" '/' "$c" "${nginx_pids[@]}")")
    done
    figure() { # runs-array-name field
        local -n runs=$1
        for r in "${runs[@]}"; do field "$2" "$r"; done | median
    }
    n_rate=$(figure nginx_runs rate)
    ratio() { awk -v a="$1" -v b="$n_rate" 'BEGIN { printf "%.2f", a / b }'; }
    summary() { # runs-array-name
        local rate
        rate=$(figure "$1" rate)
        printf 'rate=%s p50_ms=%s p99_ms=%s cpu_us=%s ratio=%s' "$rate" "$(figure "$1" p50_ms)" \
            "$(figure "$1" p99_ms)" "$(figure "$1" cpu_us)" "$(ratio "$rate")"
    }
    printf 'connections=%-2s headless: %s | window: %s | nginx: rate=%s p50_ms=%s p99_ms=%s cpu_us=%s\n' \
        "$c" "$(summary dorix_runs)" "$(summary window_runs)" "$n_rate" \
        "$(figure nginx_runs p50_ms)" "$(figure nginx_runs p99_ms)" "$(figure nginx_runs cpu_us)"
done
echo "protocol log lines written (headless): $(wc -l <"$work/dorix.log")" >&2
kill -TERM "$window_pid"
wait "$window_pid" 2>/dev/null || true
echo "window: $(sed -n 's/^k8055-dorix: //p' "$work/window.err" | grep stall || echo 'no stall report')"
