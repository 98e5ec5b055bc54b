#!/usr/bin/env bash
# The installed game: `cmake --install` into a temporary prefix, the files
# where a Debian games layout puts them, and the installed launcher run under
# Xvfb from an unrelated folder, its window's class that of the menu entry;
# then the .deb that CPack makes, with its dependencies and contents.
#
#   installed.sh BUILD_DIR REPOSITORY_ROOT XSHOT XCLOSE STANDIN_BMP
#
# Prints "ok - NAME" or "not ok - NAME: REASON" per check and finally
# "N passed, M failed"; exits 1 when anything failed.
set -euo pipefail
if [[ $# -ne 5 ]]; then
    echo "usage: $0 BUILD_DIR REPOSITORY_ROOT XSHOT XCLOSE STANDIN_BMP" >&2
    exit 2
fi
BUILD_DIR=$(realpath "$1")
PREFIX=$(mktemp -d "${TMPDIR:-/tmp}/solmeto-prefix.XXXXXX")
trap 'rm -rf "$PREFIX"' EXIT
INSTALL_LOG=$(cmake --install "$BUILD_DIR" --prefix "$PREFIX" 2>&1) || {
    echo "not ok - cmake --install: $INSTALL_LOG"
    echo "0 passed, 1 failed"
    exit 1
}
LAUNCHER="$PREFIX/games/solmeto"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh" "$LAUNCHER" "$2" "$3" "$4" "$5"
# The library's clean-up replaced the trap above.
trap 'cleanup; rm -rf "$PREFIX"' EXIT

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
    grep -q '<family>HG教科書体</family>' "$PREFIX/share/fontconfig/conf.avail/70-solmeto.conf" 2>/dev/null ||
        { REASON="no face rule in share/fontconfig/conf.avail"; return 1; }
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

# Pixels that are none of black and the title screen's text and box colours.
pictures_shown() {
    local other
    read_shot other count-other "$BLACK,$WHITE,$YELLOW,$GREY" || return 1
    [[ $other -gt 10000 ]] || { REASON="only $other pixels of pictures: the assets were not found"; return 1; }
}

check_launcher_shows_pictures() {
    mkdir -p "$WORK/elsewhere"
    start_with_window "$WORK/elsewhere" || return 1
    poll 3 pictures_shown || return 1
    "$XSHOT" "$WIN" save "$WORK/installed.ppm" 2>/dev/null || true
}

# WM_CLASS holds the instance and the class; a dock ties the window to the
# menu entry whose desktop file ID (or StartupWMClass) is the class.
check_window_class() {
    local line class
    line=$(xprop -id "$WIN" WM_CLASS 2>&1) || { REASON="xprop: $line"; return 1; }
    echo "# $line"
    class=$(sed -n 's/^WM_CLASS(STRING) = "[^"]*", "\([^"]*\)"$/\1/p' <<<"$line")
    [[ $class == "$APP_ID" ]] ||
        { REASON="the window's class is '$class', not the menu entry's ID $APP_ID"; return 1; }
}

check_launcher_passes_status() {
    local status=0
    (cd "$WORK/elsewhere" && timeout 5 "$LAUNCHER") >/dev/null 2>&1 || status=$?
    [[ $status -eq 255 ]] || { REASON="a second copy through the launcher ended with $status, not 255"; return 1; }
}

check_escape() {
    send_escape "$WIN" || { REASON="xdotool key failed"; return 1; }
    expect_exit "$GAME_PID" 0 "Escape"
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
    for want in libsdl2-2.0-0 libsdl2-image-2.0-0 libsdl2-mixer-2.0-0 libsdl2-ttf-2.0-0 \
        libfontconfig1 fonts-klee; do
        grep -q "^ Depends:.*\b$want\b" <<<"$info" || { REASON="Depends lacks $want"; return 1; }
    done
    for want in ./usr/games/solmeto ./usr/lib/games/solmeto/solmeto ./usr/share/games/solmeto/DATA/BG.bmp \
        "./usr/share/applications/$APP_ID.desktop" ./usr/share/man/man6/solmeto.6.gz \
        "./usr/share/icons/hicolor/16x16/apps/$APP_ID.png" "./usr/share/icons/hicolor/scalable/apps/$APP_ID.svg" \
        "./usr/share/metainfo/$APP_ID.metainfo.xml" ./usr/share/doc/solmeto/changelog.gz; do
        grep -q " $want\$" <<<"$contents" || { REASON="the package lacks $want"; return 1; }
    done
    dpkg-deb --fsys-tarfile "$DEB" | tar -xO "./usr/share/applications/$APP_ID.desktop" |
        grep -qx 'Exec=/usr/games/solmeto' || { REASON="the packaged entry does not run /usr/games/solmeto"; return 1; }
}

e2e_start
release_inputs
run_check "cmake --install lays out games/, lib/games/solmeto, share/games/solmeto/DATA, the icons, the metainfo, the manual page and the face rule" check_layout
run_check "the desktop entry is named ソルメト, is a Game, runs the installed launcher and names its icon and window class" check_desktop_entry
run_check "the installed launcher, started from an unrelated folder, shows the pictures" check_launcher_shows_pictures
if [[ $LAST_OK == 1 ]]; then
    run_check "the installed game's window class (WM_CLASS) is the desktop file's ID $APP_ID" check_window_class
    run_check "a second copy through the launcher ends with status 255" check_launcher_passes_status
    run_check "Escape ends the installed game with status 0" check_escape
fi
end_game "$GAME_PID" "$WIN"
run_check "cpack makes a .deb with its Debian dependencies and files" check_deb
finish
