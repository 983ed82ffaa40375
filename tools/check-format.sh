#!/usr/bin/env bash
# Fails when a C++ file differs from .clang-format; "--fix" rewrites them.
set -euo pipefail
cd "$(dirname "$0")/.."
files=$(git ls-files --cached --others --exclude-standard '*.cpp' '*.h' 2>/dev/null || find src tests bench fuzz -name '*.cpp' -o -name '*.h')
[ -n "$files" ] || exit 0
if [ "${1:-}" = --fix ]; then
    clang-format -i $files
else
    clang-format --dry-run --Werror $files
    echo "format: ok"
fi
