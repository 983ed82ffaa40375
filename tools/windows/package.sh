#!/usr/bin/env bash
# Makes, from what deploy.sh gathered:
#   build-windows/k8055-dorix-<version>-setup.exe   the NSIS installer
#   build-windows/k8055-dorix-<version>-windows.zip the portable folder
set -euo pipefail
cd "$(dirname "$0")/../.."
version=$(sed -n 's/^project(k8055-dorix VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
layout=$PWD/build-windows/installed
lists=build-windows/nsis
rm -rf "$lists"
mkdir -p "$lists"

# The files to install and, in reverse, to remove: exactly the layout's.
windows() { local path=${1#.}; path=${path#/}; echo "\$INSTDIR${path:+\\${path//\//\\}}"; }
(
    cd "$layout"
    find . -type d | sort | while read -r folder; do
        echo "SetOutPath \"$(windows "$folder")\""
        find "$folder" -maxdepth 1 -type f | sort | while read -r file; do
            echo "File \"$layout/${file#./}\""
        done
    done
) >"$lists/files-install.nsh"
(
    cd "$layout"
    find . -type f | sort | while read -r file; do echo "Delete \"$(windows "$file")\""; done
    find . -mindepth 1 -type d | sort -r | while read -r folder; do echo "RMDir \"$(windows "$folder")\""; done
) >"$lists/files-uninstall.nsh"

setup=build-windows/k8055-dorix-$version-setup.exe
makensis -V2 -NOCD -X"!addincludedir $PWD/$lists" \
    -DVERSION="$version" -DLAYOUT="$layout" -DOUTFILE="$PWD/$setup" \
    -DICON="$PWD/packaging/icons/k8055-dorix.ico" -DSIZE_KB="$(du -sk "$layout" | cut -f1)" \
    packaging/windows/installer.nsi

zip=build-windows/k8055-dorix-$version-windows.zip
rm -f "$zip"
(cd build-windows && zip -qr9 "../$zip" k8055-dorix)
ls -l "$setup" "$zip" | awk '{print $5, $9}'
