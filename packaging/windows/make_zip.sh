#!/usr/bin/env bash
# Packs the Windows release, the same bytes from every build of one commit:
#   make_zip.sh REPOSITORY EXE FACE VERSION OUT.zip
# The zip holds one folder, solmeto-VERSION-windows-x64, with the program
# (its symbols stripped), DATA/, the face and its licence, the game's
# licence and the README in Japanese and English. Every file carries the
# release date of packaging/changelog as its time, and the entries go in
# name order without the owner fields of Unix.
set -euo pipefail
root=$1
exe=$2
face=$3
version=$4
out=$5
name=solmeto-$version-windows-x64

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stage=$work/$name
mkdir -p "$stage/DATA"

# The release date: the newest changelog entry's trailer. strip stamps the
# program with it rather than with the time of the build.
date=$(sed -n 's/^ -- .*  \(.*\)$/\1/p' "$root/packaging/changelog" | head -n1)
epoch=$(date -u -d "$date" +%s)
SOURCE_DATE_EPOCH=$epoch x86_64-w64-mingw32-strip -o "$stage/solmeto.exe" "$exe"
cp "$root"/DATA/* "$stage/DATA/"
cp "$face" "$stage/KleeOne-SemiBold.ttf"
# The face's licence from Debian's copyright file: its copyright line and
# the OFL's text, one space of indent and the "." of empty lines taken off.
{
    sed -n 's/^Copyright: \(.*Klee Project.*\)/Copyright \1/p' /usr/share/doc/fonts-klee/copyright | head -n1
    echo
    awk '/^License: OFL-1.1/ { inside = 1; next } inside && /^[^ ]/ { exit } inside { print }' \
        /usr/share/doc/fonts-klee/copyright | sed -e 's/^ //' -e 's/^\.$//'
} >"$stage/KleeOne-OFL.txt"
cp "$root/LICENSE" "$stage/LICENSE.txt"
sed "s/@VERSION@/$version/g" "$root/packaging/windows/README.txt" >"$stage/README.txt"
# Windows' own line ends in the texts.
for text in "$stage"/*.txt; do
    sed -i 's/\r*$/\r/' "$text"
done
# The README, half of it Japanese, opens with UTF-8's byte-order mark,
# without which Wine's Notepad and Windows' before 10 1903 read it in the
# local code page.
printf '\xef\xbb\xbf' | cat - "$stage/README.txt" >"$work/README.txt"
mv "$work/README.txt" "$stage/README.txt"

stamp=$(date -u -d "@$epoch" +%Y%m%d%H%M.%S)
find "$stage" -exec env TZ=UTC touch -h -t "$stamp" {} +

rm -f "$out"
out=$(cd "$(dirname "$out")" && pwd)/$(basename "$out")
(cd "$work" && find "$name" -print | LC_ALL=C sort | TZ=UTC zip -q -X -D -@ "$out")
