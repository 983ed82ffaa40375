#!/usr/bin/env bash
# Runs a Windows program of the build under Wine: CTest's emulator for the
# cross-built suites. A Qt Test suite's report goes to a file (Wine loses a
# Windows program's output into a pipe) and is printed after it ends.
set -uo pipefail
source "$(dirname "$0")/wine-env.sh"

program=$1
shift
case $(basename "$program") in
dorix_*suites.exe)
    report=$(mktemp --suffix=.txt)
    wine "$program" "$@" -o "$(windows_path "$report"),txt"
    status=$?
    cat "$report"
    rm -f "$report"
    exit $status
    ;;
*) exec wine "$program" "$@" ;;
esac
