#!/usr/bin/env bash
# Draws the PNG sizes of the icon (the same picture as dpm.svg) with ImageMagick,
# which on Debian has no SVG reader of its own.
set -euo pipefail
cd "$(dirname "$0")"
convert -size 256x256 xc:none \
  -fill '#2b3a4a' -draw 'roundrectangle 16,16 240,240 28,28' \
  -fill '#dff3e4' -draw 'roundrectangle 36,40 220,164 10,10' \
  -fill none -strokewidth 7 \
  -stroke '#d62828' -draw "path 'M48 102 C 68 62, 88 62, 108 102 S 148 142, 168 102 S 198 62, 208 82'" \
  -stroke '#2a9d3f' -draw "path 'M48 122 C 68 82, 88 82, 108 122 S 148 162, 168 122 S 198 82, 208 102'" \
  -stroke '#e0a100' -draw "path 'M48 82 C 68 42, 88 42, 108 82 S 148 122, 168 82 S 198 42, 208 62'" \
  -stroke none -fill '#f28c28' -draw 'roundrectangle 44,184 116,220 8,8' \
  -fill '#8fa3b5' -draw 'roundrectangle 140,184 212,220 8,8' dpm-256.png
for s in 16 24 32 48 64 128; do convert dpm-256.png -resize "${s}x${s}" "dpm-$s.png"; done
