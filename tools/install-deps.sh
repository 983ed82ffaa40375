#!/usr/bin/env bash
# Installs the Debian 12 packages the program and its tests need, when missing.
# Usage: tools/install-deps.sh [run|package|test]
set -euo pipefail
what=${1:-run}

packages=(cmake ninja-build g++ pkg-config qt6-base-dev libusb-1.0-0-dev fonts-liberation)
# The MQTT bridge is built with libmosquitto.
packages+=(libmosquitto-dev)
# The Debian package: dependencies from the binary, and what checks it.
[ "$what" = run ] || packages+=(dpkg-dev file)
if [ "$what" = test ]; then
    packages+=(lintian desktop-file-utils systemd util-linux)
    packages+=(clang-format xvfb xauth chromium ccache clang libclang-rt-14-dev)
    # Boards emulated at the usbdevfs boundary for the libusb tests.
    packages+=(umockdev libumockdev-dev)
    # The MQTT tests start brokers of their own (openssl makes their TLS
    # certificates); the benchmark subscribes with mosquitto_sub.
    packages+=(mosquitto mosquitto-clients openssl)
    # The reverse-proxy test runs the shipped nginx recipe; its benchmark
    # measures with ab (apache2-utils) and curl.
    packages+=(nginx apache2-utils curl)
    # A node from another source (which also brings npm) is kept as it is.
    command -v node >/dev/null || packages+=(nodejs)
    command -v npm >/dev/null || packages+=(npm)
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi
