#!/usr/bin/env bash
# Puts the committed icon at 16, 48 and 256 pixels side by side, pixel for
# pixel, once on a light panel and once on a dark one, the way menus and
# docks show it: docs/icon-sizes.png. Needs ImageMagick.
#
#   bash docs/make_icon_sizes.sh
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
icons="$root/packaging/icons"
readonly GAP_PX=24
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

row() {  # row BACKGROUND OUT: the three sizes bottom-aligned, with margins
    convert -background "$1" "$icons/16x16.png" -size "${GAP_PX}x1" xc:"$1" "$icons/48x48.png" \
        -size "${GAP_PX}x1" xc:"$1" "$icons/256x256.png" -gravity south +append \
        -bordercolor "$1" -border "$GAP_PX" "$2"
}
row '#ececec' "$work/light.png"
row '#2b2b2b' "$work/dark.png"
# No time stamps in the file, so that making it again changes nothing.
convert "$work/light.png" "$work/dark.png" -append +repage -depth 8 -define png:exclude-chunks=date,time \
    "$root/docs/icon-sizes.png"
echo "# saved docs/icon-sizes.png"
