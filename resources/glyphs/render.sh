#!/bin/sh
# Renders the button glyphs from their drawings: 16 px for 1x and 32 px for 2x screens.
# Needs rsvg-convert (Debian: librsvg2-bin). Run it after changing a drawing; commit both.
set -eu
cd "$(dirname "$0")"
for drawing in *.svg; do
    name=${drawing%.svg}
    rsvg-convert -w 16 -h 16 "$drawing" -o "$name.png"
    rsvg-convert -w 32 -h 32 "$drawing" -o "$name@2x.png"
done
