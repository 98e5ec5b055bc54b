#!/usr/bin/env bash
# Builds SDL2, SDL2_mixer (WAV only), SDL2_ttf (FreeType, no HarfBuzz) and
# FreeType for 64-bit Windows as static libraries, from Debian 12's own source
# packages (fetch_sources.sh), and prints the prefix they are installed in:
#   prefix=$(bash tools/deps/build_windows_libs.sh)
# The prefix lies in the cache folder, named by a key over the sources' sums,
# this script and the toolchain file, and is reused while none of them
# changes. A stamp written last marks it complete; a prefix without one is
# built again.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
toolchain=$root/cmake/mingw-w64-x86_64.cmake
cache=${SOLMETO_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/solmeto}
key=$(cat "$here/sources.sha256" "$here/build_windows_libs.sh" "$toolchain" | sha256sum | cut -c1-16)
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

# One configure, build and install per library, all static, all into the
# staging prefix, which the later ones search for the earlier ones.
build() {
    local name=$1
    shift
    cmake -S "$work/src/$name" -B "$work/build/$name" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DSOLMETO_WINDOWS_PREFIX="$staging" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$staging" \
        -DCMAKE_PREFIX_PATH="$staging" -DBUILD_SHARED_LIBS=OFF "$@" >&2
    cmake --build "$work/build/$name" -j "$jobs" >&2
    cmake --install "$work/build/$name" >&2
}

build freetype -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
    -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
build libsdl2 -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF
build libsdl2-mixer -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_CMD=OFF \
    -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MP3=OFF -DSDL2MIXER_MIDI=OFF \
    -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_VORBIS=OFF -DSDL2MIXER_WAVE=ON
build libsdl2-ttf -DSDL2TTF_VENDORED=OFF -DSDL2TTF_SAMPLES=OFF -DSDL2TTF_HARFBUZZ=OFF

rm -rf "$prefix"
mv "$staging" "$prefix"
date -u +%FT%TZ >"$stamp"
echo "$prefix"
