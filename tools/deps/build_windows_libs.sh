#!/usr/bin/env bash
# Builds SDL2, SDL2_mixer (WAV only), SDL2_ttf (FreeType, no HarfBuzz) and
# FreeType for 64-bit Windows as static libraries, from Debian 12's own source
# packages (fetch_sources.sh), with the options in library_options.sh (which
# the browser's build_web_libs.sh reads too), and prints the prefix they are
# installed in:
#   prefix=$(bash tools/deps/build_windows_libs.sh)
# The prefix lies in the cache folder, named by a key over the sources' sums,
# this script, library_options.sh and the toolchain file, and is reused while
# none of them changes. A stamp written last marks it complete; a prefix
# without one is built again.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/library_options.sh"
root=$(cd "$here/../.." && pwd)
toolchain=$root/cmake/mingw-w64-x86_64.cmake
cache=${SOLMETO_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/solmeto}
key=$(cat "$here/sources.sha256" "$here/build_windows_libs.sh" "$here/library_options.sh" \
    "$toolchain" | sha256sum | cut -c1-16)
prefix=$cache/windows-$key
stamp=$prefix/.complete

if [ -f "$stamp" ]; then
    echo "$prefix"
    exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
jobs=$(nproc)
# Everything goes to a folder beside the prefix first and takes its name only
# once whole, so an interrupted build leaves no half prefix behind.
staging=$prefix.partial.$$
rm -rf "$staging"
mkdir -p "$cache"

bash "$here/fetch_sources.sh" "$work/src" >&2

# One configure, build and install per library, all into the staging
# prefix, which the later ones search for the earlier ones.
set_common_options "$staging" "$work"
build() {
    local name=$1
    shift
    cmake -S "$work/src/$name" -B "$work/build/$name" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DSOLMETO_WINDOWS_PREFIX="$staging" \
        "${common_options[@]}" "$@" >&2
    cmake --build "$work/build/$name" -j "$jobs" >&2
    cmake --install "$work/build/$name" >&2
}

build freetype "${freetype_options[@]}"
build libsdl2 "${sdl2_options[@]}"
build libsdl2-mixer "${sdl2_mixer_options[@]}"
build libsdl2-ttf "${sdl2_ttf_options[@]}"

rm -rf "$prefix"
mv "$staging" "$prefix"
date -u +%FT%TZ >"$stamp"
echo "$prefix"
