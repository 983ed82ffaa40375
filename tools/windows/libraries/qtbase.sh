#!/usr/bin/env bash
# qtbase 6.4.2 for Windows from Debian's source package: Core, Gui, Widgets,
# Network (TLS through Windows' own Schannel), Test, and the Windows and
# offscreen platform plugins. Called by build-libraries.sh with SOURCE, PREFIX,
# WORK and TOOLCHAIN set; about 40 minutes on 2 cores.
set -euo pipefail

# Debian's source leaves out the tablet header (wintab.h) and the bundled
# sqlite; without OpenGL and Direct2D two #if lines of the Windows plugin
# reach code that is not built. Mended in place (idempotent) so that they
# test the feature they use.
perl -0pi -e 's/(isSoftwareGl\(\)\n\{\n#if QT_CONFIG\(dynamicgl\))\n/$1 && QT_CONFIG(opengl)\n/' \
    "$SOURCE/src/plugins/platforms/windows/qwindowswindow.cpp"
perl -pi -e 's/^#if QT_CONFIG\(directwrite3\)$/#if QT_CONFIG(directwrite3) && QT_CONFIG(direct2d)/' \
    "$SOURCE/src/plugins/platforms/windows/qwindowsintegration.cpp"

off=()
for feature in system_zlib system_png system_jpeg system_pcre2 system_harfbuzz system_freetype \
    system_doubleconversion tabletevent sql direct2d opengl dbus icu printsupport concurrent xml \
    zstd openssl vulkan; do
    off+=("-DFEATURE_$feature=OFF")
done
launcher=()
! command -v ccache >/dev/null || launcher=(-DQT_USE_CCACHE=ON)

cmake -S "$SOURCE" -B "$WORK" -G Ninja -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_INSTALL_PREFIX="$PREFIX" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON \
    -DQT_BUILD_TESTS=OFF -DQT_BUILD_EXAMPLES=OFF "${launcher[@]}" \
    "${off[@]}" -DFEATURE_schannel=ON >"$WORK.configure.log" 2>&1 ||
    { tail -40 "$WORK.configure.log"; exit 1; }
nice cmake --build "$WORK" -j"$(nproc)"
cmake --install "$WORK" >/dev/null
