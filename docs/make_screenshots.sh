#!/usr/bin/env bash
# Takes the README's screenshots from the real game under Xvfb: the title
# screen, a petal falling, a swing with its trail, a cut petal's halves, the
# game-over banner and the results. A small player watches the window for
# each petal (petal_watch.c), tells petals from decoys by colour, and clicks
# as one crosses the blade's height. Run from the repository root after a
# build; it needs the test packages (Xvfb, xdotool) and ImageMagick:
#
#   bash docs/make_screenshots.sh [BUILD_DIR]
#
# Writes docs/*.png. A game takes a minute or two; the petals' timing is the
# game's own, so each run gives different pictures.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(realpath "${1:-$root/build}")
source "$root/tests/e2e/e2e_lib.sh" "$build/solmeto" "$root" "$build/tests/e2e/xshot" \
    "$build/tests/e2e/xclose" "$build/tests/e2e/standin_bmp"

readonly GAME_SECONDS=300          # give up after this long
readonly BLADE_TOP=185 BLADE_BOTTOM=215   # click when a petal's centre is here
readonly CUT_WIDTH=45              # wider than this, a petal lies in two halves

WATCH="$WORK/petal_watch"
cc -O2 -Wall -Wextra -I"$root" "$root/docs/petal_watch.c" "$root/tests/e2e/ximage.c" -lX11 \
    -o "$WATCH"
e2e_start
release_inputs
start_with_window "$root" || { echo "no window: $REASON" >&2; exit 1; }

shot() {
    "$XSHOT" "$WIN" save "$WORK/$1.ppm"
    convert "$WORK/$1.ppm" "$root/docs/$1.png"
    echo "# saved docs/$1.png"
}

click() {
    xdotool mousedown 1 && sleep 0.05 && xdotool mouseup 1
}

# The title screen with 普通 under the pointer, then into play at 普通, where
# the tree stands.
point_at 100 380
sleep 0.5
shot title
click
point_at 620 20
sleep 0.3
"$XSHOT" "$WIN" save "$WORK/empty-play.ppm"

need_falling=1 need_swing=1 need_cut=1 need_banner=1
real_gone=0
started=$(date +%s)
while [[ $real_gone -lt 5 && $(($(date +%s) - started)) -lt $GAME_SECONDS ]]; do
    seen=$("$WATCH" "$WIN" "$WORK/empty-play.ppm" 40 140 20) || continue
    read -r _ _ red green _ _ <<<"$seen"
    decoy=0
    [[ $green -lt $((red / 2)) ]] && decoy=1
    echo "# petal: $seen (decoy $decoy)"
    if [[ $decoy == 0 && $need_falling == 1 ]]; then
        shot play-petal
        need_falling=0
    fi
    if [[ $decoy == 1 && $need_banner == 0 ]]; then
        sleep 2.5   # let it pass
        continue
    fi
    if ! "$WATCH" "$WIN" "$WORK/empty-play.ppm" "$BLADE_TOP" "$BLADE_BOTTOM" 3 >/dev/null; then
        continue
    fi
    xdotool mousedown 1
    if [[ $need_swing == 1 ]]; then
        shot play-swing
        need_swing=0
    fi
    sleep 0.05
    xdotool mouseup 1
    if [[ $decoy == 1 ]]; then
        sleep 3
        shot banner
        need_banner=0
        click
        sleep 1.5
        real_gone=0
        continue
    fi
    sleep 0.1
    if after=$("$WATCH" "$WIN" "$WORK/empty-play.ppm" 240 470 1); then
        read -r _ _ _ _ _ width <<<"$after"
        if [[ $width -gt $CUT_WIDTH && $need_cut == 1 ]]; then
            shot play-cut
            need_cut=0
        fi
    fi
    real_gone=$((real_gone + 1))
    sleep 1.5
done
if [[ $real_gone -ge 5 ]]; then
    sleep 5
    shot results
fi
send_escape "$WIN" || true
wait_exit "$GAME_PID" 3 || stop_process "$GAME_PID"
missing=""
for name in title play-petal play-swing play-cut banner results; do
    [[ -f $root/docs/$name.png ]] || missing+=" $name"
done
[[ -z $missing ]] || { echo "not taken this time:$missing (run again)" >&2; exit 1; }
