#!/usr/bin/env bash
# Renders the PNG icons from the SVG drawings. The PNGs are kept in the
# repository, so a build needs no SVG renderer; run this after changing a
# drawing (needs rsvg-convert, from Debian's librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")"
command -v rsvg-convert >/dev/null || { echo "rsvg-convert is missing: apt-get install librsvg2-bin" >&2; exit 1; }
# 16 px has its own drawing on the pixel grid; the larger sizes scale the main one.
rsvg-convert -w 16 -h 16 stepper-setup-16.svg -o stepper-setup-16.png
for size in 32 48 64 128 256; do
    rsvg-convert -w "$size" -h "$size" stepper-setup.svg -o "stepper-setup-$size.png"
done
ls -l stepper-setup-*.png
