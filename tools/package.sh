#!/usr/bin/env bash
# Builds the Debian package into build-package/ (or $PACKAGE_DIR):
# build-package/k8055-dorix_<version>_amd64.deb. Install it with
# "sudo apt install ./build-package/k8055-dorix_<version>_amd64.deb".
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh package
build=${PACKAGE_DIR:-build-package}
# Debian 12 keeps udev rules and systemd units in /lib (the /usr merge is
# not yet to be relied on by packages).
BUILD_DIR="$build" tools/build.sh -DDORIX_BUILD_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr \
    -DDORIX_UDEV_RULES_DIR=/lib/udev/rules.d -DDORIX_SYSTEMD_UNIT_DIR=/lib/systemd/system
rm -f "$build"/k8055-dorix_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
ls "$build"/k8055-dorix_*.deb
