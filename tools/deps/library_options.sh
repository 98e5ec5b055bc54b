# shellcheck shell=bash disable=SC2034  # the arrays are for the scripts that source this
# The CMake options of the four libraries the Windows and the browser builds
# link, one array per library, read by build_windows_libs.sh and
# build_web_libs.sh, so that both build the same libraries: FreeType without
# any of its optional libraries, SDL2, SDL2_mixer with WAV alone and
# SDL2_ttf on FreeType without HarfBuzz, all static. Each script adds only
# its own: the toolchain and what that needs. Sourced, not run:
#   . "$here/library_options.sh"
# Both scripts' cache keys hash this file, so a change here builds afresh.

freetype_options=(-DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON
    -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON)

sdl2_options=(-DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF)

# SDL2MIXER_VORBIS names the Ogg Vorbis decoder (STB, TREMOR or VORBISFILE);
# OFF names none. With every other format off there is nothing to load at
# run time, and SDL2MIXER_DEPS_SHARED=OFF says so.
sdl2_mixer_options=(-DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_DEPS_SHARED=OFF
    -DSDL2MIXER_CMD=OFF -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MP3=OFF
    -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_VORBIS=OFF -DSDL2MIXER_WAVE=ON)

sdl2_ttf_options=(-DSDL2TTF_VENDORED=OFF -DSDL2TTF_SAMPLES=OFF -DSDL2TTF_HARFBUZZ=OFF)

# What every library is configured with, whatever it is built for, into the
# array common_options: static release libraries installed into PREFIX,
# where the later ones find the earlier, with the source paths (__FILE__
# among them) recorded relative to WORK, the folder the sources are unpacked
# and built in, so that no library, nor a program linking one, names it.
#   set_common_options PREFIX WORK
set_common_options() {
    local prefix=$1 map="-ffile-prefix-map=$2/="
    common_options=(-DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF
        "-DCMAKE_INSTALL_PREFIX=$prefix" "-DCMAKE_PREFIX_PATH=$prefix"
        "-DCMAKE_C_FLAGS=$map" "-DCMAKE_CXX_FLAGS=$map")
}
