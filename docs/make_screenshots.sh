#!/usr/bin/env bash
# Takes the README's screenshots from the real game on a display of its own:
# the title screen, a petal falling, a swing with its trail, a cut petal's
# halves, the game-over banner and the results; the title screen on a
# desktop at 150 %; and the browser build's page on a phone, upright and
# sideways (tests/web/screenshots.js, from build-web as the tests left it).
# The end-to-end program plays
# (its Screenshots run, left out of the tests): it watches the window for
# each petal, tells petals from decoys by colour, and clicks as one crosses
# the blade's height. Run from the repository root after a build with the
# tests; it needs the test packages (Xvfb) and ImageMagick:
#
#   bash docs/make_screenshots.sh [BUILD_DIR]
#
# Writes docs/*.png. A game takes a minute or two; the petals' timing is the
# game's own, so each run gives different pictures, and one may miss a
# picture (it says which): then run it again.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(realpath "${1:-$root/build}")
shots=$(mktemp -d "${TMPDIR:-/tmp}/solmeto-shots.XXXXXX")
trap 'rm -rf "$shots"' EXIT

status=0
# On a screen that holds the window at 150 % too (title-150).
bash "$root/tests/with_xvfb.sh" --screen 1600x1200x24 "$build/tests/e2e/e2e_tests" --game="$build/solmeto" \
    --root="$root" --shots="$shots" --gtest_also_run_disabled_tests --gtest_filter='Screenshots.*' || status=$?
for ppm in "$shots"/*.ppm; do
    [[ -e $ppm ]] || continue
    name=$(basename "$ppm" .ppm)
    convert "$ppm" "$root/docs/$name.png"
    echo "# saved docs/$name.png"
done
# The page on a phone, where the browser build and its tests' packages are.
if [ -d "$root/build-web/site" ] && [ -d "$root/build-web/web-tests/node_modules" ]; then
    NODE_PATH=$root/build-web/web-tests/node_modules \
        node "$root/tests/web/screenshots.js" "$root/build-web/site" "$root/docs" || status=$?
    echo "# saved docs/phone-upright.png and docs/phone-sideways.png"
fi
exit "$status"
