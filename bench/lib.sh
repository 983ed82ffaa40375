# Helpers the bench scripts share (sourced after they set `work`, the
# script's temporary folder): a free loopback port, waiting until a server
# listens, reading figures from the load client's lines, and on exit stopping
# every process listed in `pids` and removing the folder.

free_port() {
    python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'
}

wait_listening() { # port
    for _ in $(seq 100); do
        (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return 0
        sleep 0.05
    done
    echo "nothing listens on port $1" >&2
    return 1
}

field() { # name line: the number after "name=" in a line of "name=value" pairs
    sed -n "s/.*$1=\([0-9.]*\).*/\1/p" <<<"$2"
}

median() { # numbers, one a line, on standard input
    sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
