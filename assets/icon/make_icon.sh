#!/usr/bin/env bash
# Draws the window icon (256 x 256 PNG) with ImageMagick: the brand diamond on a
# rounded dark square.
set -euo pipefail
cd "$(dirname "$0")"
convert -size 256x256 xc:none \
  -fill '#16161d' -draw 'roundrectangle 10,10 245,245 52,52' \
  -fill '#2a2440' -draw 'roundrectangle 22,22 233,233 42,42' \
  -fill '#7c5cff' -draw 'polygon 128,38 218,128 128,218 38,128' \
  -fill '#b7a5ff' -draw 'polygon 128,82 174,128 128,174 82,128' \
  -fill '#ffffff' -draw 'polygon 128,112 144,128 128,144 112,128' \
  -strip PNG32:icon.png
