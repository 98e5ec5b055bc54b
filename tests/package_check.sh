#!/usr/bin/env bash
# The Debian package as shipped: built twice by packaging/build_deb.sh in
# two different folders, the two compared byte for byte; lintian on it
# (no error, no warning); the metainfo through appstreamcli and the menu
# entry through desktop-file-validate as they lie in the package; one
# application ID across entry, icons, metainfo and window class; the icon in
# every size; the game stripped, hardened and off PATH; one version
# everywhere; the changelog and the machine-readable copyright.
#
#   package_check.sh REPOSITORY_ROOT
#
# Prints "ok - NAME" or "not ok - NAME: REASON" per check, then the lintian
# tags left, and finally "N passed, M failed"; exits 1 when anything failed.
set -euo pipefail
if [[ $# -ne 1 ]]; then
    echo "usage: $0 REPOSITORY_ROOT" >&2
    exit 2
fi
export LC_ALL=C.UTF-8
ROOT=$(realpath "$1")
WORK=$(mktemp -d "${TMPDIR:-/tmp}/solmeto-package.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
STARTED_AT=$(date +%s)

readonly APP_ID=io.github.solmeto.Solmeto
readonly ICON_SIZES=(16 24 32 48 64 128 256)
VERSION=$(sed -n 's/^project(solmeto VERSION \([0-9.]*\) .*/\1/p' "$ROOT/CMakeLists.txt")

PASSED=0
FAILED=0
REASON=""
run_check() {
    local name=$1
    shift
    REASON=""
    if "$@"; then
        echo "ok - $name"
        PASSED=$((PASSED + 1))
    else
        echo "not ok - $name: ${REASON:-failed}"
        FAILED=$((FAILED + 1))
    fi
}
finish() {
    echo "# took $(($(date +%s) - STARTED_AT)) s"
    echo "$PASSED passed, $FAILED failed"
    [[ $FAILED -eq 0 ]]
}

DEB_A="" DEB_B=""
build_twice() {
    DEB_A=$(bash "$ROOT/packaging/build_deb.sh" "$WORK/one/build" 2>"$WORK/first.log") ||
        { REASON="the first build failed: $(tail -n 3 "$WORK/first.log")"; return 1; }
    DEB_B=$(bash "$ROOT/packaging/build_deb.sh" "$WORK/second/package-build" 2>"$WORK/second.log") ||
        { REASON="the second build failed: $(tail -n 3 "$WORK/second.log")"; return 1; }
    [[ $(basename "$DEB_A") == "solmeto_${VERSION}_$(dpkg --print-architecture).deb" ]] ||
        { REASON="the package is $(basename "$DEB_A"), not of version $VERSION"; return 1; }
}

check_identical() {
    cmp "$DEB_A" "$DEB_B" >"$WORK/cmp.log" 2>&1 || { REASON=$(cat "$WORK/cmp.log"); return 1; }
    echo "# cmp: the two packages are identical ($(stat -c %s "$DEB_A") bytes)"
}

check_archive_order_and_times() {
    local epoch names stamp
    epoch=$(git -C "$ROOT" log -1 --format=%ct)
    names=$(dpkg-deb --fsys-tarfile "$DEB_A" | tar -t)
    [[ $names == "$(LC_ALL=C sort <<<"$names")" ]] || { REASON="the data archive's entries are not sorted"; return 1; }
    stamp=$(date -u -d "@$epoch" '+%Y-%m-%d %H:%M:%S')
    dpkg-deb --fsys-tarfile "$DEB_A" | TZ=UTC tar -tv --full-time >"$WORK/tar.log"
    if [[ -n $(awk -v stamp="$stamp" '($4 " " $5) != stamp' "$WORK/tar.log") ]]; then
        REASON="a data entry's time is not the last commit's ($stamp UTC)"
        return 1
    fi
    stamp=$(LC_ALL=C date -u -d "@$epoch" '+%b %-d %H:%M %Y')
    if [[ -n $(TZ=UTC ar tv "$DEB_A" | awk -v stamp="$stamp" '($4 " " $5 " " $6 " " $7) != stamp') ]]; then
        REASON="an ar member's time is not the last commit's ($stamp UTC)"
        return 1
    fi
}

LINTIAN_TAGS=""
check_lintian() {
    local status=0 errors warnings
    lintian --display-info --pedantic --no-tag-display-limit "$DEB_A" >"$WORK/lintian.log" 2>&1 ||
        status=$?
    # 1 is for tags at the failing level, counted below; anything else is
    # lintian itself failing.
    [[ $status -le 1 ]] || { REASON="lintian ended with $status: $(head -n 2 "$WORK/lintian.log")"; return 1; }
    LINTIAN_TAGS=$(grep -E '^[EWIPX]: ' "$WORK/lintian.log" || true)
    errors=$(grep -c '^E: ' <<<"$LINTIAN_TAGS" || true)
    warnings=$(grep -c '^W: ' <<<"$LINTIAN_TAGS" || true)
    echo "# lintian: $errors errors, $warnings warnings"
    [[ $errors -eq 0 && $warnings -eq 0 ]] ||
        { REASON=$(grep -E '^[EW]: ' <<<"$LINTIAN_TAGS" | tr '\n' ' '); return 1; }
}

TREE="$WORK/tree"
unpack() {
    dpkg-deb -x "$DEB_A" "$TREE" 2>"$WORK/unpack.log" || { REASON=$(cat "$WORK/unpack.log"); return 1; }
}

check_appstream() {
    local metainfo="$TREE/usr/share/metainfo/$APP_ID.metainfo.xml"
    [[ -f $metainfo ]] || { REASON="no usr/share/metainfo/$APP_ID.metainfo.xml"; return 1; }
    appstreamcli validate --no-net --no-color "$metainfo" >"$WORK/appstream.log" 2>&1 ||
        { REASON=$(tr '\n' ' ' <"$WORK/appstream.log"); return 1; }
    grep -qE '^[EW]: ' "$WORK/appstream.log" && { REASON=$(tr '\n' ' ' <"$WORK/appstream.log"); return 1; }
    echo "# appstreamcli: $(tail -n 1 "$WORK/appstream.log")"
}

check_desktop_entry() {
    local entry="$TREE/usr/share/applications/$APP_ID.desktop"
    [[ -f $entry ]] || { REASON="no usr/share/applications/$APP_ID.desktop"; return 1; }
    desktop-file-validate "$entry" >"$WORK/desktop.log" 2>&1 ||
        { REASON=$(head -n 2 "$WORK/desktop.log"); return 1; }
    [[ ! -s $WORK/desktop.log ]] || { REASON="desktop-file-validate: $(head -n 2 "$WORK/desktop.log")"; return 1; }
    echo "# desktop-file-validate: no complaints"
}

check_one_id() {
    local entry="$TREE/usr/share/applications/$APP_ID.desktop"
    local metainfo="$TREE/usr/share/metainfo/$APP_ID.metainfo.xml"
    grep -qx "Icon=$APP_ID" "$entry" || { REASON="the entry's Icon is not $APP_ID"; return 1; }
    grep -qx "StartupWMClass=$APP_ID" "$entry" || { REASON="the entry's StartupWMClass is not $APP_ID"; return 1; }
    grep -qx 'Name=ソルメト' "$entry" || { REASON="the menu does not show ソルメト"; return 1; }
    grep -q '^Keywords\[ja\]=' "$entry" || { REASON="the entry has no Japanese keywords"; return 1; }
    grep -q "<id>$APP_ID</id>" "$metainfo" || { REASON="the metainfo's id is not $APP_ID"; return 1; }
    grep -q "<launchable type=\"desktop-id\">$APP_ID.desktop</launchable>" "$metainfo" ||
        { REASON="the metainfo does not launch $APP_ID.desktop"; return 1; }
}

check_icons() {
    local size file geometry
    for size in "${ICON_SIZES[@]}"; do
        file="$TREE/usr/share/icons/hicolor/${size}x${size}/apps/$APP_ID.png"
        [[ -f $file ]] || { REASON="no ${size}x${size} icon"; return 1; }
        geometry=$(file -b "$file")
        [[ $geometry == *"PNG image data, $size x $size, 8-bit/color RGBA"* ]] ||
            { REASON="the ${size}x${size} icon is '$geometry'"; return 1; }
        cmp -s "$file" "$ROOT/packaging/icons/${size}x${size}.png" ||
            { REASON="the ${size}x${size} icon is not the committed one"; return 1; }
    done
    file="$TREE/usr/share/icons/hicolor/scalable/apps/$APP_ID.svg"
    [[ -f $file ]] && grep -q '<svg' "$file" || { REASON="no scalable SVG icon"; return 1; }
}

check_program() {
    local game="$TREE/usr/lib/games/solmeto/solmeto" sections dynamic header symbols
    [[ -x $game ]] || { REASON="no usr/lib/games/solmeto/solmeto"; return 1; }
    [[ $(ls "$TREE/usr/games") == solmeto ]] || { REASON="usr/games holds more than the launcher"; return 1; }
    head -n 1 "$TREE/usr/games/solmeto" | grep -qx '#!/bin/sh' || { REASON="usr/games/solmeto is not the launcher"; return 1; }
    sections=$(readelf -S --wide "$game")
    grep -qE ' \.(symtab|debug_info|comment) ' <<<"$sections" && { REASON="the game is not stripped"; return 1; }
    dynamic=$(readelf -d "$game")
    grep -qE 'BIND_NOW|FLAGS_1.*NOW' <<<"$dynamic" || { REASON="not linked with -z now"; return 1; }
    header=$(readelf -h -l --wide "$game")
    grep -q GNU_RELRO <<<"$header" || { REASON="not linked with -z relro"; return 1; }
    grep -q 'DYN (Position-Independent Executable' <<<"$header" || { REASON="not a PIE"; return 1; }
    symbols=$(readelf --dyn-syms --wide "$game")
    grep -q ' __[a-z]*_chk@' <<<"$symbols" || { REASON="no fortified functions"; return 1; }
    grep -q ' __stack_chk_fail@' <<<"$symbols" || { REASON="no stack protector"; return 1; }
}

check_versions() {
    local metainfo="$TREE/usr/share/metainfo/$APP_ID.metainfo.xml" doc="$TREE/usr/share/doc/solmeto"
    local manual changelog
    [[ -n $VERSION ]] || { REASON="no VERSION on the project line of CMakeLists.txt"; return 1; }
    [[ $(dpkg-deb -f "$DEB_A" Version) == "$VERSION" ]] || { REASON="the package's version is not $VERSION"; return 1; }
    grep -q "<release version=\"$VERSION\" date=\"" "$metainfo" || { REASON="the metainfo's release is not $VERSION"; return 1; }
    manual=$(zcat "$TREE/usr/share/man/man6/solmeto.6.gz")
    grep -q "^\.TH SOLMETO 6 \"[0-9-]*\" \"solmeto $VERSION\"" <<<"$manual" ||
        { REASON="the manual page is not of version $VERSION"; return 1; }
    changelog=$(zcat "$doc/changelog.gz")
    [[ ${changelog%%$'\n'*} == "solmeto ($VERSION) "* ]] ||
        { REASON="the changelog's newest entry is not $VERSION"; return 1; }
}

check_copyright() {
    local copyright="$TREE/usr/share/doc/solmeto/copyright"
    head -n 1 "$copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
        { REASON="the copyright file is not machine-readable"; return 1; }
    grep -qx 'License: Zlib' "$copyright" || { REASON="the copyright file names no zlib licence"; return 1; }
    grep -q 'zlib\|Permission is granted to anyone' "$ROOT/LICENSE" || { REASON="LICENSE is not the zlib licence"; return 1; }
}

run_check "two package builds in different folders" build_twice
if [[ -n $DEB_A && -n $DEB_B ]]; then
    run_check "the two packages are identical (cmp)" check_identical
    run_check "the data archive is sorted and stamped with the last commit's date" check_archive_order_and_times
    run_check "lintian: no error and no warning" check_lintian
    run_check "the package unpacks" unpack
    run_check "appstreamcli validate --no-net passes on the metainfo" check_appstream
    run_check "desktop-file-validate is clean on the menu entry" check_desktop_entry
    run_check "one application ID for the entry, its icon and window class, and the metainfo" check_one_id
    run_check "the icon in every hicolor size and scalable" check_icons
    run_check "the game is off PATH, stripped and hardened; games/solmeto is the launcher" check_program
    run_check "one version in package, metainfo, manual page and changelog" check_versions
    run_check "the licence and the machine-readable copyright" check_copyright
fi
if [[ -n $LINTIAN_TAGS ]]; then
    echo "# lintian tags left:"
    sed 's/^/#   /' <<<"$LINTIAN_TAGS"
fi
finish
