#!/usr/bin/env bash
# The play command on a desktop that has none of the test packages: a copy of
# the checkout runs `bash run.sh play` in a private mount namespace where
# GoogleTest, Cairo's development files and Xvfb are hidden, and with no
# display. It must build the game (and nothing the tests need), and the game
# must end at once with its one-line message and status 255.
#
# Usage: play_setup_bare.sh REPOSITORY_ROOT
# Exits 77 (skipped) where private mount namespaces are not permitted.
set -euo pipefail
root=$(realpath "$1")
readonly SKIPPED=77
readonly EXPECTED="solmeto: cannot open a window: no display (DISPLAY is not set)"

if ! unshare -m true 2>/dev/null; then
    echo "skipped: this machine does not permit private mount namespaces (unshare -m)"
    exit "$SKIPPED"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/solmeto-bare.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The checkout as it stands, uncommitted changes included, without its builds.
mkdir "$work/src"
git -C "$root" ls-files -z --cached --others --exclude-standard |
    (cd "$root" && xargs -0 tar -c --no-recursion --ignore-failed-read -f - 2>/dev/null) | tar -x -C "$work/src"

# Runs inside the namespace: hide the test packages, prove they are hidden,
# then run the play command as a player would, with no display.
cat >"$work/hidden.sh" <<'EOF'
set -euo pipefail
mount --make-rprivate /
multiarch=$(gcc -print-multiarch)
hide_folder() { [ ! -d "$1" ] || mount -t tmpfs -o size=1m,mode=755 none "$1"; }
hide_file() { [ ! -e "$1" ] || mount --bind /dev/null "$1"; }
# GoogleTest and GoogleMock: headers, CMake packages, sources and libraries.
for folder in /usr/include/gtest /usr/include/gmock /usr/src/googletest /usr/src/gtest \
    /usr/src/gmock "/usr/lib/$multiarch/cmake/GTest"; do
    hide_folder "$folder"
done
for file in /usr/lib/"$multiarch"/libgtest* /usr/lib/"$multiarch"/libgmock*; do
    hide_file "$file"
done
# Cairo's development files: headers and pkg-config entries.
hide_folder /usr/include/cairo
for file in /usr/lib/"$multiarch"/pkgconfig/cairo*.pc /usr/share/pkgconfig/cairo*.pc; do
    hide_file "$file"
done
# Xvfb.
for file in /usr/bin/Xvfb /usr/bin/xvfb-run; do
    hide_file "$file"
done

if [ -e /usr/include/gtest/gtest.h ] || pkg-config --exists cairo 2>/dev/null ||
    Xvfb -help >/dev/null 2>&1; then
    echo "FAIL: the test packages could not be hidden"
    exit 1
fi
echo "hidden: GoogleTest, Cairo's development files, Xvfb"
cd "$WORK_SRC"
play() {
    env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u XDG_RUNTIME_DIR TMPDIR="$WORK_TMP" \
        timeout 600 bash run.sh play
}
set +e
play >"$WORK_LOG" 2>&1
echo "$?" >"$WORK_STATUS"
# Again, with nothing left to build: how long until the game starts.
started=$(date +%s%N)
play >"$WORK_LOG.again" 2>&1
echo "second run with nothing to do: $((($(date +%s%N) - started) / 1000000)) ms to the game's own line"
EOF
mkdir "$work/tmp"
started=$(date +%s)
WORK_SRC="$work/src" WORK_TMP="$work/tmp" WORK_LOG="$work/play.log" WORK_STATUS="$work/status" \
    unshare -m bash "$work/hidden.sh"
elapsed=$(($(date +%s) - started))

status=$(cat "$work/status")
echo "--- bash run.sh play, first run (exit $status; both runs took ${elapsed} s):"
tail -n 15 "$work/play.log"
echo "---"
failed=0
check() {
    if eval "$2"; then
        echo "ok - $1"
    else
        echo "not ok - $1"
        failed=$((failed + 1))
    fi
}
check "the play command built build/solmeto" '[ -x "$work/src/build/solmeto" ]'
check "no test, benchmark or asset tool was built" \
    '[ -z "$(find "$work/src/build" -name rule_tests -o -name solmeto_bench -o -name make_assets | head -n 1)" ]'
check "the game ended with status 255" '[ "$status" = 255 ]'
check "its last line says why" '[ "$(tail -n 1 "$work/play.log")" = "$EXPECTED" ]'
passed=$((4 - failed))
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
