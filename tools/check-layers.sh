#!/usr/bin/env bash
# Checks that each folder of src/ includes only from the folders below it:
# the layers drawn in the README's "Layout". Exits 1 and names every include
# that reaches upwards.
set -euo pipefail
cd "$(dirname "$0")/../src"

declare -A allowed=(
    [core]="core"
    [board]="core board"
    [supervision]="core board supervision"
    [server]="core board supervision server"
    [settings]="core settings"
    [mqtt]="core board supervision server settings mqtt"
    [program]="core board supervision server program"
    [app]="core board supervision server settings mqtt program app"
)

status=0
for layer in "${!allowed[@]}"; do
    while IFS= read -r line; do
        file=${line%%:*}
        target=$(sed -E 's/.*#include "([a-z]+)\/.*/\1/' <<<"$line")
        if [[ " ${allowed[$layer]} " != *" $target "* ]]; then
            echo "check-layers: $file includes from $target, above $layer" >&2
            status=1
        fi
    done < <(grep -rHE '^#include "[a-z]+/' "$layer" || true)
done
[ "$status" -eq 0 ] && echo "check-layers: every include reaches downwards"
exit "$status"
