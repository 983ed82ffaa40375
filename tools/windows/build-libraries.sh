#!/usr/bin/env bash
# Builds the Windows libraries the program needs from Debian's own source
# packages, each once, into a cache folder outside the clone
# (${DORIX_WINDOWS_CACHE:-~/.cache/k8055-dorix-windows}/<library>-<recipe hash>/):
# a library is built again only when its recipe changes (libraries.sh).
set -euo pipefail
source "$(dirname "$0")/libraries.sh"
cache=$windows_cache
mkdir -p "$cache/sources" "$cache/work"

# Debian's source package (its patches applied), unpacked once into the cache.
source_of() {
    local package=$1 folder=$cache/sources/$1
    if [ ! -f "$folder/.unpacked" ]; then
        rm -rf "$folder"
        mkdir -p "$folder"
        (cd "$folder" && apt-get source -qq "$package" >/dev/null)
        touch "$folder/.unpacked"
    fi
    find "$folder" -mindepth 1 -maxdepth 1 -type d | head -1
}

build_library() {
    local name=$1 package=$2 prefix start
    prefix=$(library_folder "$name")
    [ ! -f "$prefix/.done" ] || return 0
    start=$SECONDS
    echo "== building $name for Windows from Debian's source package $package (once)"
    rm -rf "$prefix" "$cache/work/$name"
    SOURCE=$(source_of "$package") PREFIX=$prefix WORK=$cache/work/$name \
        TOOLCHAIN=$windows_tools/toolchain.cmake FILES=$windows_tools/libraries/$name \
        bash "$windows_tools/libraries/$name.sh"
    touch "$prefix/.done"
    rm -rf "$cache/work/$name"
    echo "== $name built in $((SECONDS - start)) s"
}

build_library qtbase qt6-base
build_library mosquitto mosquitto
