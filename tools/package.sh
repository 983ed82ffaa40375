#!/usr/bin/env bash
# Builds the Debian package into build-package/ (or $PACKAGE_DIR):
# build-package/k8055-dorix_<version>_amd64.deb. Install it with
# "sudo apt install ./build-package/k8055-dorix_<version>_amd64.deb".
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh package
build=${PACKAGE_DIR:-build-package}
BUILD_DIR="$build" tools/build.sh -DDORIX_BUILD_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr
rm -f "$build"/k8055-dorix_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
ls "$build"/k8055-dorix_*.deb
