#!/usr/bin/env bash
# The program's arguments for tools/run.sh, each ended by a NUL byte on
# standard output:
# the arguments given, plus every default that none of them replaces, so that
# "tools/run.sh --headless --port=8081" still simulates card 0, opens it and
# starts. Says on standard error which defaults it added.
#
# Defaults: --simulate=0 --open=<the simulated cards> --start --port=8080
# --origin=*, and --headless when there is no display. "--usb" (taken out
# here) drops the simulation and serves the boards plugged in, opening card 0
# unless --open says otherwise. --help and --version get no defaults.
set -euo pipefail

given=()
usb=false
for arg in "$@"; do
    if [ "$arg" = --usb ]; then usb=true; else given+=("$arg"); fi
done

# The value of option $1 among the given arguments ("" when given without
# one); fails when the option is not given.
value_of() {
    local arg
    for arg in "${given[@]}"; do
        case "$arg" in
        "$1") echo ""; return 0 ;;
        "$1"=*) echo "${arg#*=}"; return 0 ;;
        esac
    done
    return 1
}

for arg in "${given[@]}"; do
    case "$arg" in
    --help | -h | --help-all | --version | -v)
        printf '%s\0' "${given[@]}"
        exit 0
        ;;
    esac
done

added=()
if $usb; then
    simulated=0
elif simulated=$(value_of --simulate); then
    simulated=${simulated:-0}
else
    simulated=0
    added+=(--simulate=0)
fi
value_of --open >/dev/null || added+=("--open=$simulated")
value_of --start >/dev/null || added+=(--start)
value_of --port >/dev/null || added+=(--port=8080)
value_of --origin >/dev/null || added+=("--origin=*")
if ! value_of --headless >/dev/null && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    added+=(--headless)
    echo "run.sh: no display, serving without a window (--headless)" >&2
fi

if [ ${#added[@]} -gt 0 ]; then
    echo "run.sh: defaults used: ${added[*]}" >&2
fi
all=("${given[@]}" "${added[@]}")
if [ ${#all[@]} -gt 0 ]; then
    printf '%s\0' "${all[@]}"
fi
