#!/usr/bin/env bash
# Checks that each folder of src/ includes only from the folders below it:
# the layers drawn in the README's "Layout". Exits 1 and names every include
# that reaches upwards.
set -euo pipefail
cd "$(dirname "$0")/../src"

declare -A allowed=(
    [platform]="platform"
    [core]="platform core"
    [board]="platform core board"
    [supervision]="platform core board supervision"
    [server]="platform core board supervision server"
    [settings]="platform core settings"
    [mqtt]="platform core board supervision server settings mqtt"
    [program]="platform core board supervision server program"
    [app]="platform core board supervision server settings mqtt program app"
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
