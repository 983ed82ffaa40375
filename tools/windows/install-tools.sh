#!/usr/bin/env bash
# Installs the Debian 12 packages the Windows build needs, when missing: the
# MinGW-w64 compilers (the posix-thread ones: Qt needs std::thread), Wine to
# run the result, NSIS for the installer, and what the checks use. Enables
# Debian's source packages (deb-src) beside the binary ones, since the Windows
# libraries are built from Debian's own sources.
set -euo pipefail

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

packages=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools binutils-mingw-w64-x86-64
    wine wine64 nsis cmake ninja-build pkg-config dpkg-dev perl python3 zip unzip curl
    qt6-base-dev qt6-base-dev-tools xvfb x11-utils imagemagick icoutils)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

sources=/etc/apt/sources.list.d/k8055-dorix-sources.sources
update=""
if ! grep -rqs '^Types:.*deb-src\|^deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    # Debian's sources, from the same mirror and suites as its binaries.
    $sudo tee "$sources" >/dev/null <<'SOURCES'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
    update=yes
fi
if [ -n "$update" ] || [ ${#missing[@]} -gt 0 ]; then
    $sudo apt-get update -qq
fi
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
# The window's picture is taken in German: Wine takes the user locale from
# the Linux locale, which must exist.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
    $sudo localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
