#!/usr/bin/env bash
# Cross-builds the program and its test suites for Windows into
# build-windows/build/, against the libraries build-libraries.sh made.
# Extra arguments go to CMake.
set -euo pipefail
cd "$(dirname "$0")/../.."
source tools/windows/libraries.sh

DORIX_WINDOWS_QT=$(library_folder qtbase)
DORIX_WINDOWS_MOSQUITTO=$(library_folder mosquitto)
export DORIX_WINDOWS_QT DORIX_WINDOWS_MOSQUITTO
for folder in "$DORIX_WINDOWS_QT" "$DORIX_WINDOWS_MOSQUITTO"; do
    [ -f "$folder/.done" ] || { echo "missing $folder: run tools/windows/build-libraries.sh" >&2; exit 2; }
done
# libmosquitto's pkg-config file, and no host library by mistake.
export PKG_CONFIG_LIBDIR=$DORIX_WINDOWS_MOSQUITTO/lib/pkgconfig
unset PKG_CONFIG_PATH

launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    export CCACHE_BASEDIR=$PWD
fi

build=build-windows/build
cmake -S . -B "$build" -G Ninja -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/tools/windows/program-toolchain.cmake" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DCMAKE_BUILD_TYPE=Release -DDORIX_BUILD_TESTS=ON -DDORIX_TEST_DRIVE=Z: \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$PWD/tools/windows/run-under-wine.sh" "${launcher[@]}" "$@" >/dev/null
nice cmake --build "$build" -j"$(nproc)"
