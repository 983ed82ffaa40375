#!/usr/bin/env bash
# Requests per second of `readallinputs` on a simulated board, straight to
# the program and through nginx with the shipped recipe
# (packaging/examples/nginx-k8055-dorix.conf: TLS, basic authentication, the
# program on 127.0.0.1). Two clients, each measured both ways:
#   ab    a new connection per request (a new TLS handshake through nginx).
#         ab speaks HTTP/1.0, and the program's answers carry no length, so
#         nginx cannot keep such a connection open even when asked to.
#   curl  CONNECTIONS clients in parallel, each sending its share of the
#         requests one after another over one HTTP/1.1 connection (kept
#         open by nginx, chunked), as a browser does; straight to the
#         program each request still takes a connection of its own.
# Prints the medians of ROUNDS alternating runs and each proxy rate's ratio
# to the direct one of the same client. Loopback only; every run is bounded
# in requests and time.
#
# Usage: bench/proxy_rate.sh [REQUESTS [ROUNDS [CONNECTIONS]]]   (default 2000, 3, 4)
set -euo pipefail
cd "$(dirname "$0")/.."
requests=${1:-2000}
rounds=${2:-3}
connections=${3:-4}

for tool in nginx ab curl openssl; do
    command -v "$tool" >/dev/null || [ -x "/usr/sbin/$tool" ] || {
        echo "$tool is missing: tools/install-deps.sh test installs it" >&2
        exit 1
    }
done
nginx=$(command -v nginx || echo /usr/sbin/nginx)

tools/build.sh >/dev/null
work=$(mktemp -d)
source bench/lib.sh
# nginx's workers (nobody, when started by root) read the password file here.
chmod 755 "$work"

dorix_port=$(free_port)
proxy_port=$(free_port)
origin="https://127.0.0.1:$proxy_port"
build/src/app/k8055-dorix --headless --simulate=0 --open=0 --start --listen=127.0.0.1 \
    --port="$dorix_port" --origin="$origin" --settings="$work/dorix.ini" \
    >"$work/dorix.log" 2>"$work/dorix.err" &
pids+=($!)
wait_listening "$dorix_port"

openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 \
    -addext subjectAltName=IP:127.0.0.1 -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
password=bench-password
printf 'lab:%s\n' "$(openssl passwd -apr1 "$password")" >"$work/htpasswd"
chmod 644 "$work/htpasswd"
# The recipe as shipped, with its site, ports and paths replaced.
sed -e "s|https://lab.example.org|$origin|g" \
    -e "s|listen 443 ssl http2;|listen 127.0.0.1:$proxy_port ssl http2;|" \
    -e '/listen \[::\]:443/d' \
    -e "s|/etc/ssl/certs/lab.example.org.pem|$work/cert.pem|" \
    -e "s|/etc/ssl/private/lab.example.org.key|$work/key.pem|" \
    -e "s|/etc/nginx/k8055-dorix.htpasswd|$work/htpasswd|" \
    -e "s|/usr/share/k8055-dorix/web|$PWD/web|" \
    -e "s|http://127.0.0.1:8080|http://127.0.0.1:$dorix_port|g" \
    packaging/examples/nginx-k8055-dorix.conf >"$work/site.conf"
cat >"$work/nginx.conf" <<CONF
worker_processes 1;
pid $work/nginx.pid;
error_log $work/error.log;
events { worker_connections 1024; }
http {
    include /etc/nginx/mime.types;
    access_log off;
    client_body_temp_path $work/body;
    proxy_temp_path $work/proxy;
    fastcgi_temp_path $work/fastcgi;
    uwsgi_temp_path $work/uwsgi;
    scgi_temp_path $work/scgi;
    include $work/site.conf;
}
CONF
"$nginx" -p "$work" -c "$work/nginx.conf" -e "$work/error.log" -g 'daemon off;' &
pids+=($!)
wait_listening "$proxy_port"

command_path='/DORIX-COMMAND/CARD0/readallinputs()'
run() { # url, more ab options...: the completed requests per second
    local url=$1
    shift
    local out
    out=$(ab -q -n "$requests" -c "$connections" -t 30 "$@" "$url" 2>&1) || {
        echo "ab failed: $out" >&2
        exit 1
    }
    local failed non2xx
    failed=$(sed -n 's/^Failed requests: *\([0-9]*\).*/\1/p' <<<"$out")
    non2xx=$(sed -n 's/^Non-2xx responses: *\([0-9]*\).*/\1/p' <<<"$out")
    if [ "${failed:-0}" != 0 ] || [ -n "$non2xx" ]; then
        echo "failed requests: ${failed:-0}, non-2xx: ${non2xx:-0} for $url" >&2
        exit 1
    fi
    sed -n 's/^Requests per second: *\([0-9.]*\).*/\1/p' <<<"$out"
}

# One curl config per client: its share of the requests, answers discarded.
share=$((requests / connections))
curl_config() { # url
    for _ in $(seq "$share"); do printf 'url = "%s"\noutput = "/dev/null"\n' "$1"; done
}
curl_config "http://127.0.0.1:$dorix_port$command_path" >"$work/direct.curl"
curl_config "$origin$command_path" >"$work/proxy.curl"
curl_run() { # config, more curl options...: the completed requests per second
    local config=$1
    shift
    local start end codes
    start=$EPOCHREALTIME
    for c in $(seq "$connections"); do
        curl -s --http1.1 --max-time 60 -w '%{http_code}\n' -K "$config" "$@" >"$work/codes.$c" &
    done
    wait
    end=$EPOCHREALTIME
    codes=$(cat "$work"/codes.* | sort | uniq -c | tr -s ' ')
    if [ "$codes" != " $((share * connections)) 200" ]; then
        echo "curl answers: $codes" >&2
        exit 1
    fi
    awk -v n=$((share * connections)) -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", n / (b - a) }'
}

ab_direct=() ab_proxy=() curl_direct=() curl_proxy=()
for round in $(seq "$rounds"); do
    ab_direct+=("$(run "http://127.0.0.1:$dorix_port$command_path" -H "Origin: $origin")")
    ab_proxy+=("$(run "$origin$command_path" -A "lab:$password")")
    curl_direct+=("$(curl_run "$work/direct.curl" -H "Origin: $origin")")
    curl_proxy+=("$(curl_run "$work/proxy.curl" -k -u "lab:$password")")
    echo "round $round: ab direct=${ab_direct[-1]} proxy=${ab_proxy[-1]};" \
        "curl direct=${curl_direct[-1]} proxy=${curl_proxy[-1]}"
done
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
report() { # client, direct runs name, proxy runs name
    local -n direct_runs=$2 proxy_runs=$3
    local d p
    d=$(printf '%s\n' "${direct_runs[@]}" | median)
    p=$(printf '%s\n' "${proxy_runs[@]}" | median)
    echo "$1: direct $d, through nginx $p (ratio $(ratio "$p" "$d"))"
}
echo "requests=$requests connections=$connections rounds=$rounds (medians, requests/s)"
report "ab, a connection per request" ab_direct ab_proxy
report "curl, connections kept to nginx" curl_direct curl_proxy
