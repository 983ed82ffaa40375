#!/usr/bin/env bash
# libmosquitto 2.0.11 for Windows from Debian's source package: the client
# library only, with threading on MinGW's winpthreads. Called by
# build-libraries.sh with SOURCE, PREFIX, WORK and TOOLCHAIN set; under a
# minute.
set -euo pipefail

# Its Windows branch expects a prebuilt pthreads-win32 under C:\; MinGW
# brings its own pthreads, found as on Unix. Mended in place (idempotent).
perl -pi -e 's/^\tif \(WIN32\)$/\tif (WIN32 AND NOT MINGW)/ if $. > 60 && $. < 80' "$SOURCE/CMakeLists.txt"

cmake -S "$SOURCE" -B "$WORK" -G Ninja -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_INSTALL_PREFIX="$PREFIX" \
    -DCMAKE_BUILD_TYPE=Release -DWITH_THREADING=ON -DWITH_TLS=OFF -DWITH_CJSON=OFF \
    -DWITH_BROKER=OFF -DWITH_APPS=OFF -DWITH_CLIENTS=OFF -DWITH_PLUGINS=OFF \
    -DWITH_LIB_CPP=OFF -DWITH_STATIC_LIBRARIES=OFF -DDOCUMENTATION=OFF \
    >"$WORK.configure.log" 2>&1 || { tail -40 "$WORK.configure.log"; exit 1; }
cmake --build "$WORK"
cmake --install "$WORK" >/dev/null
# Its install rule leaves out the import library that links against the DLL.
cp "$WORK/lib/libmosquitto.dll.a" "$PREFIX/lib/"
