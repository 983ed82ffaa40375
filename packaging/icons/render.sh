#!/usr/bin/env bash
# Renders the hicolor PNG sizes from k8055-dorix.svg (needs rsvg-convert from
# librsvg2-bin). Run after changing the drawing and commit the PNGs with it.
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 22 24 32 48 64 128 256; do
    rsvg-convert -w "$size" -h "$size" k8055-dorix.svg -o "k8055-dorix-$size.png"
done
# The Windows icon (needs icotool from icoutils): the sizes Explorer shows,
# 256 stored as PNG as Windows expects.
icotool -c -o k8055-dorix.ico k8055-dorix-{16,24,32,48,64,128}.png -r k8055-dorix-256.png
