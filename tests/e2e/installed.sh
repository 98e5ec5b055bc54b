#!/usr/bin/env bash
# The installed game: `cmake --install` into a temporary prefix, the files
# where a Debian games layout puts them, and the installed launcher run from
# an unrelated folder on a display of its own, its window's class that of the
# menu entry (the InstalledGame tests of the end-to-end program); then the
# .deb that CPack makes, with its dependencies and contents.
#
#   installed.sh BUILD_DIR REPOSITORY_ROOT E2E_TESTS
#
# Prints "ok - NAME" or "not ok - NAME: REASON" per check and finally
# "N passed, M failed"; exits 1 when anything failed.
set -euo pipefail
if [[ $# -ne 3 ]]; then
    echo "usage: $0 BUILD_DIR REPOSITORY_ROOT E2E_TESTS" >&2
    exit 2
fi
export LC_ALL=C
BUILD_DIR=$(realpath "$1")
REPO_ROOT=$(realpath "$2")
E2E_TESTS=$(realpath "$3")
STARTED_AT=$(date +%s%N)
WORK=$(mktemp -d "${TMPDIR:-/tmp}/solmeto-installed.XXXXXX")
PREFIX="$WORK/prefix"
trap 'rm -rf "$WORK"' EXIT
LAUNCHER="$PREFIX/games/solmeto"
PASSED=0
FAILED=0
REASON=""

pass() {
    echo "ok - $1"
    PASSED=$((PASSED + 1))
}

fail() {
    echo "not ok - $1: $2"
    FAILED=$((FAILED + 1))
}

# run_check NAME COMMAND...: the command sets REASON when it fails.
run_check() {
    local name=$1
    shift
    REASON=""
    if "$@"; then
        pass "$name"
    else
        fail "$name" "${REASON:-failed}"
    fi
}

finish() {
    local elapsed_ms=$((($(date +%s%N) - STARTED_AT) / 1000000))
    echo "# took $((elapsed_ms / 1000)).$(printf '%03d' $((elapsed_ms % 1000))) s"
    echo "$PASSED passed, $FAILED failed"
    [[ $FAILED -eq 0 ]]
}

if ! INSTALL_LOG=$(cmake --install "$BUILD_DIR" --prefix "$PREFIX" 2>&1); then
    fail "cmake --install" "$INSTALL_LOG"
    finish
    exit 1
fi

readonly ASSETS=(BG.bmp sakura.bmp bushi.bmp blur.bmp hana.bmp GAMEOVER.bmp
    tm2_hit000.wav tm2_put003.wav tm2_metalhit001.wav tm2_swing000.wav)
# The menu entry's desktop file ID, which names its icon and the metainfo,
# and which the game's window carries as its class.
readonly APP_ID=io.github.solmeto.Solmeto
readonly ICON_SIZES=(16 24 32 48 64 128 256)

check_layout() {
    local file
    local size
    [[ -x $PREFIX/games/solmeto && -x $PREFIX/lib/games/solmeto/solmeto ]] ||
        { REASON="games/solmeto and lib/games/solmeto/solmeto are not both executable"; return 1; }
    [[ $(ls "$PREFIX/games") == solmeto ]] ||
        { REASON="games/ holds more than the launcher: $(ls "$PREFIX/games" | tr '\n' ' ')"; return 1; }
    for file in "${ASSETS[@]}"; do
        cmp -s "$PREFIX/share/games/solmeto/DATA/$file" "$REPO_ROOT/DATA/$file" ||
            { REASON="share/games/solmeto/DATA/$file is missing or differs"; return 1; }
    done
    [[ $(ls "$PREFIX/share/games/solmeto/DATA" | wc -l) -eq ${#ASSETS[@]} ]] ||
        { REASON="share/games/solmeto/DATA holds more than the ten files"; return 1; }
    zcat "$PREFIX/share/man/man6/solmeto.6.gz" 2>/dev/null | grep -q '^\.TH SOLMETO 6' ||
        { REASON="no manual page share/man/man6/solmeto.6.gz"; return 1; }
    for size in "${ICON_SIZES[@]}"; do
        [[ -f $PREFIX/share/icons/hicolor/${size}x${size}/apps/$APP_ID.png ]] ||
            { REASON="no ${size}x${size} icon $APP_ID.png"; return 1; }
    done
    [[ -f $PREFIX/share/icons/hicolor/scalable/apps/$APP_ID.svg ]] ||
        { REASON="no scalable icon $APP_ID.svg"; return 1; }
    [[ -f $PREFIX/share/metainfo/$APP_ID.metainfo.xml ]] ||
        { REASON="no share/metainfo/$APP_ID.metainfo.xml"; return 1; }
    [[ -f $PREFIX/share/doc/solmeto/changelog.gz && -f $PREFIX/share/doc/solmeto/copyright ]] ||
        { REASON="no changelog.gz and copyright in share/doc/solmeto"; return 1; }
}

check_desktop_entry() {
    local entry="$PREFIX/share/applications/$APP_ID.desktop"
    [[ -f $entry ]] || { REASON="no share/applications/$APP_ID.desktop"; return 1; }
    grep -qx 'Name=ソルメト' "$entry" || { REASON="its Name is not ソルメト"; return 1; }
    grep -q '^Categories=.*\bGame;' "$entry" || { REASON="it is not in the Game category"; return 1; }
    grep -qx "Exec=$LAUNCHER" "$entry" || { REASON="its Exec is not $LAUNCHER"; return 1; }
    grep -qx "Icon=$APP_ID" "$entry" || { REASON="its Icon is not $APP_ID"; return 1; }
    grep -qx "StartupWMClass=$APP_ID" "$entry" || { REASON="its StartupWMClass is not $APP_ID"; return 1; }
    if command -v desktop-file-validate >/dev/null; then
        desktop-file-validate "$entry" >"$WORK/desktop.log" 2>&1 ||
            { REASON="desktop-file-validate: $(head -n 1 "$WORK/desktop.log")"; return 1; }
    fi
}

# The installed game's window, through the end-to-end program on a display
# of its own: one check per test, as GoogleTest names it.
check_window() {
    local status=0 line name results=0
    bash "$REPO_ROOT/tests/with_xvfb.sh" "$E2E_TESTS" --root="$REPO_ROOT" --launcher="$LAUNCHER" \
        --gtest_filter='InstalledGame.*' >"$WORK/window.log" 2>&1 || status=$?
    while IFS= read -r line; do
        name=${line:13}
        name=${name% (*}
        case $line in
            "[       OK ] "*) pass "$name" ;;
            "[  FAILED  ] "*" ms)") fail "$name" "see the program's output below" ;;
            "[  SKIPPED ] "*" ms)") fail "$name" "skipped" ;;
            *) continue ;;
        esac
        results=$((results + 1))
    done <"$WORK/window.log"
    if [[ $status -ne 0 || $results -eq 0 ]]; then
        [[ $results -gt 0 ]] || fail "the installed game's window checks run" "status $status, no test ran"
        sed 's/^/# /' "$WORK/window.log"
    fi
}

DEB=""
check_deb() {
    local info contents
    cpack --config "$BUILD_DIR/CPackConfig.cmake" -B "$WORK/deb" >"$WORK/cpack.log" 2>&1 ||
        { REASON="cpack: $(tail -n 3 "$WORK/cpack.log")"; return 1; }
    DEB=$(ls "$WORK"/deb/solmeto_*.deb 2>/dev/null | head -n 1)
    [[ -n $DEB ]] || { REASON="cpack wrote no solmeto_*.deb"; return 1; }
    info=$(dpkg-deb --info "$DEB")
    contents=$(dpkg-deb --contents "$DEB")
    local want
    for want in libsdl2-2.0-0 libsdl2-mixer-2.0-0 libsdl2-ttf-2.0-0 \
        libfontconfig1 fonts-klee; do
        grep -q "^ Depends:.*\b$want\b" <<<"$info" || { REASON="Depends lacks $want"; return 1; }
    done
    ! grep -q "^ Depends:.*libsdl2-image" <<<"$info" || { REASON="Depends names SDL2_image"; return 1; }
    for want in ./usr/games/solmeto ./usr/lib/games/solmeto/solmeto ./usr/share/games/solmeto/DATA/BG.bmp \
        "./usr/share/applications/$APP_ID.desktop" ./usr/share/man/man6/solmeto.6.gz \
        "./usr/share/icons/hicolor/16x16/apps/$APP_ID.png" "./usr/share/icons/hicolor/scalable/apps/$APP_ID.svg" \
        "./usr/share/metainfo/$APP_ID.metainfo.xml" ./usr/share/doc/solmeto/changelog.gz; do
        grep -q " $want\$" <<<"$contents" || { REASON="the package lacks $want"; return 1; }
    done
    dpkg-deb --fsys-tarfile "$DEB" | tar -xO "./usr/share/applications/$APP_ID.desktop" |
        grep -qx 'Exec=/usr/games/solmeto' || { REASON="the packaged entry does not run /usr/games/solmeto"; return 1; }
}

run_check "cmake --install lays out games/, lib/games/solmeto, share/games/solmeto/DATA, the icons, the metainfo and the manual page" check_layout
run_check "the desktop entry is named ソルメト, is a Game, runs the installed launcher and names its icon and window class" check_desktop_entry
check_window
run_check "cpack makes a .deb with its Debian dependencies and files" check_deb
finish
