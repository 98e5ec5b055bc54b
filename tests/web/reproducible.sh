#!/usr/bin/env bash
# Builds the site a second time in a folder of its own, from the same
# checkout and libraries, and compares it and its zip with the first build's
# byte for byte:
#   bash tests/web/reproducible.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
second=$build/reproduce
prefix=$(sed -n 's/^SOLMETO_WEB_PREFIX:PATH=//p' "$build/CMakeCache.txt")
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs} BINARYEN_CORES=${BINARYEN_CORES:-$(nproc)}
rm -rf "$second"
emcmake cmake -S "$source_dir" --preset web -B "$second" "-DSOLMETO_WEB_PREFIX=$prefix" -DBUILD_TESTING=OFF >/dev/null
cmake --build "$second" -j "$(nproc)" --target site >/dev/null
status=0
for file in "$build"/site/* "$build/solmeto-web.zip"; do
    relative=${file#"$build"/}
    if ! cmp -s "$file" "$second/$relative"; then
        echo "differs between the two builds: $relative"
        status=1
    fi
done
[ "$(ls "$build/site" | wc -l)" -eq "$(ls "$second/site" | wc -l)" ] || { echo "the sites hold different files"; status=1; }
[ "$status" -eq 0 ] && echo "the second build's site and zip are the first's, byte for byte ($(ls "$second/site" | wc -l) files)"
rm -rf "$second"
exit "$status"
