#!/usr/bin/env bash
# Builds the libraries the browser build links (SDL2, FreeType, SDL2_mixer
# with WAV alone, SDL2_ttf without HarfBuzz) as static WebAssembly libraries
# from Debian 12's source packages, with Debian's emscripten and the options
# in library_options.sh (which build_windows_libs.sh reads too), and installs
# them into a prefix of the cache, which it prints on its last line:
#   bash tools/deps/build_web_libs.sh
# The prefix is keyed by the sums of the sources, by this script, by
# library_options.sh and by the recorded answers to SDL's configure checks
# (sdl2_web_checks.cmake, which spare SDL's configure some 160 compiler
# starts), so a change to any builds afresh; a complete prefix (its stamp is
# written last) is reused as it is.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/library_options.sh"
cache=${SOLMETO_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/solmeto}
key=$(cat "$here/sources.sha256" "$here/build_web_libs.sh" "$here/library_options.sh" \
    "$here/sdl2_web_checks.cmake" | sha256sum | cut -c1-16)
prefix=$cache/web-$key
stamp=$prefix/.complete

if [ -f "$stamp" ]; then
    echo "$prefix"
    exit 0
fi

jobs=$(nproc)
# wasm-opt otherwise takes every core for each link.
export BINARYEN_CORES=${BINARYEN_CORES:-$jobs}
# Debian's emcc finds its JavaScript modules (acorn) there.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
# Only the prefix's own packages, never the host's x86 libraries.
export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig
export PKG_CONFIG_PATH=

work=$cache/web-$key.work
rm -rf "$work" "$prefix"
mkdir -p "$work" "$prefix"
bash "$here/fetch_sources.sh" "$work/src" >&2

# The options every library shares with the Windows build (source paths
# recorded relative to the work folder, so that the objects do not depend on
# where the cache lies), then this build's own.
set_common_options "$prefix" "$work"
common=(-G Ninja "${common_options[@]}" -DCMAKE_C_FLAGS_RELEASE=-O2
    "-DCMAKE_FIND_ROOT_PATH=$prefix" -DCMAKE_POSITION_INDEPENDENT_CODE=OFF -Wno-dev)

# One library: configure, build, install; its log kept in the work folder.
build() {
    local name=$1 source=$2
    shift 2
    local log=$work/$name.log
    if ! {
        emcmake cmake -S "$work/src/$source" -B "$work/build-$name" "${common[@]}" "$@" &&
            cmake --build "$work/build-$name" -j "$jobs" &&
            cmake --install "$work/build-$name"
    } >"$log" 2>&1; then
        echo "build_web_libs.sh: $name failed; the end of $log:" >&2
        tail -n 40 "$log" >&2
        return 1
    fi
    echo "build_web_libs.sh: $name built" >&2
}

# SDL2 and FreeType need nothing of each other: their configure steps,
# which run one compiler check after another, go side by side.
build sdl2 libsdl2 -C "$here/sdl2_web_checks.cmake" "${sdl2_options[@]}" &
sdl=$!
build freetype freetype "${freetype_options[@]}" &
freetype=$!
wait "$sdl"
wait "$freetype"

build sdl2_mixer libsdl2-mixer "${sdl2_mixer_options[@]}" &
mixer=$!
build sdl2_ttf libsdl2-ttf "${sdl2_ttf_options[@]}" &
ttf=$!
wait "$mixer"
wait "$ttf"

rm -rf "$work"
touch "$stamp"
echo "$prefix"
