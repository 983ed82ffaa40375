#!/usr/bin/env bash
# Gathers the cross-built program with what it needs to run on Windows into
#   build-windows/k8055-dorix/   the portable folder: the program, its DLLs
#                                and Qt plugins, lng/ and web/ beside it;
#   build-windows/installed/     the installer's layout: bin/ with the program
#                                and its DLLs, share/k8055-dorix/ with lng/
#                                and web/ (as on Linux, so the program knows
#                                it was installed and keeps its settings in
#                                %APPDATA%\k8055-dorix).
set -euo pipefail
cd "$(dirname "$0")/../.."
source tools/windows/libraries.sh
qt=$(library_folder qtbase)
mosquitto=$(library_folder mosquitto)
runtime=(/usr/lib/gcc/x86_64-w64-mingw32/12-posix/{libstdc++-6.dll,libgcc_s_seh-1.dll}
    /usr/x86_64-w64-mingw32/lib/libwinpthread-1.dll)

# The program and what it loads: MinGW's runtime, Qt, libmosquitto, and the
# Qt plugins for the window (Windows platform, Windows style) and for TLS
# (Windows' own Schannel).
put_program() {
    local to=$1
    mkdir -p "$to"/{platforms,styles,tls}
    cp build-windows/build/src/app/k8055-dorix.exe "$to/"
    cp "${runtime[@]}" "$mosquitto/bin/libmosquitto.dll" "$to/"
    for module in Core Gui Widgets Network; do cp "$qt/bin/Qt6$module.dll" "$to/"; done
    cp "$qt/plugins/platforms/qwindows.dll" "$to/platforms/"
    cp "$qt/plugins/styles/qwindowsvistastyle.dll" "$to/styles/"
    cp "$qt/plugins/tls/qschannelbackend.dll" "$to/tls/"
    x86_64-w64-mingw32-strip "$to"/*.dll "$to"/*.exe "$to"/*/*.dll
}

put_data() {
    local to=$1
    mkdir -p "$to/lng"
    cp lng/*.ini "$to/lng/"
    cp -r web "$to/web"
    rm -f "$to/web/README.md"
}

rm -rf build-windows/k8055-dorix build-windows/installed
put_program build-windows/k8055-dorix
put_data build-windows/k8055-dorix
put_program build-windows/installed/bin
put_data build-windows/installed/share/k8055-dorix
# The licence as Windows users read it: CRLF line ends.
for folder in build-windows/k8055-dorix build-windows/installed; do
    sed 's/$/\r/' LICENSE >"$folder/LICENSE.txt"
done
echo "deployed: build-windows/k8055-dorix/ ($(du -sh build-windows/k8055-dorix | cut -f1)), build-windows/installed/"
