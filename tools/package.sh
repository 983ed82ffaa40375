#!/usr/bin/env bash
# Builds the Debian package into build-package/ (or $PACKAGE_DIR):
# build-package/k8055-dorix_<version>_amd64.deb. Install it with
# "sudo apt install ./build-package/k8055-dorix_<version>_amd64.deb".
# A $PACKAGE_DIR that is already a build folder (tools/test.sh gives its own)
# is packed as it is configured, tests and all: the package takes only what
# is installed, and nothing is compiled a second time.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh package
build=${PACKAGE_DIR:-build-package}
tests=()
[ -f "$build/CMakeCache.txt" ] || tests=(-DDORIX_BUILD_TESTS=OFF)
# Debian 12 keeps udev rules and systemd units in /lib (the /usr merge is
# not yet to be relied on by packages).
BUILD_DIR="$build" tools/build.sh "${tests[@]}" -DCMAKE_INSTALL_PREFIX=/usr \
    -DDORIX_UDEV_RULES_DIR=/lib/udev/rules.d -DDORIX_SYSTEMD_UNIT_DIR=/lib/systemd/system
rm -f "$build"/k8055-dorix_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
ls "$build"/k8055-dorix_*.deb
