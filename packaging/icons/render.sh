#!/usr/bin/env bash
# Renders the hicolor PNG sizes from k8055-dorix.svg (needs rsvg-convert from
# librsvg2-bin). Run after changing the drawing and commit the PNGs with it.
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 22 24 32 48 64 128 256; do
    rsvg-convert -w "$size" -h "$size" k8055-dorix.svg -o "k8055-dorix-$size.png"
done
