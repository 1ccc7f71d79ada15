#!/usr/bin/env bash
# Redraws src/windows/file-manager.ico: the Material "folder" icon from the
# icon font, at the sizes Windows asks for (ImageMagick).
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
font=${MATERIAL_ICONS_FONT:-/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sizes=(16 24 32 48 64 256)
for s in "${sizes[@]}"; do
  convert -background none -fill '#1E88E5' -font "$font" -size "${s}x${s}" -gravity center \
    label:$'\ue2c7' -trim -gravity center -extent "${s}x${s}" "PNG32:$work/$s.png"
done
convert "${sizes[@]/#/$work/}" "$repo/src/windows/file-manager.ico" 2>/dev/null ||
  (cd "$work" && convert "${sizes[@]/%/.png}" "$repo/src/windows/file-manager.ico")
