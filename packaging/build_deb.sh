#!/usr/bin/env bash
# Builds the Debian package of ソルメト the way it is shipped: a build folder
# of its own configured with Debian's hardening flags (what dpkg-buildflags
# gives, with every hardening feature on), only the game and the files it
# installs, then CPack. Two runs on one commit give the same package to the
# byte: the time stamps inside are the last commit's date (SOURCE_DATE_EPOCH),
# the compiler is told to record paths relative to the source and build
# folders, and manual page and changelog are compressed without a time stamp.
#
#   bash packaging/build_deb.sh [BUILD_DIR [OUT_DIR]]
#
# BUILD_DIR defaults to build-deb, OUT_DIR to BUILD_DIR; prints the path of
# the .deb it wrote. SOURCE_DATE_EPOCH, when set already, is kept; outside a
# git checkout it falls back to the date of the newest changelog entry.
set -euo pipefail

SOURCE_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${1:-$SOURCE_DIR/build-deb}
mkdir -p "$BUILD_DIR"
BUILD_DIR=$(cd "$BUILD_DIR" && pwd)
OUT_DIR=${2:-$BUILD_DIR}
mkdir -p "$OUT_DIR"
OUT_DIR=$(cd "$OUT_DIR" && pwd)

if [[ -z ${SOURCE_DATE_EPOCH:-} ]]; then
    SOURCE_DATE_EPOCH=$(git -C "$SOURCE_DIR" log -1 --format=%ct 2>/dev/null ||
        dpkg-parsechangelog -l "$SOURCE_DIR/packaging/changelog" -S Timestamp)
fi
export SOURCE_DATE_EPOCH

# dpkg-buildflags maps the folder it runs in to "."; the build folder gets a
# map of its own, given last so that it wins for a build folder inside the
# source.
flags() {
    (cd "$SOURCE_DIR" && DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1")
}
readonly PREFIX_MAP="-ffile-prefix-map=$BUILD_DIR=build"
# CMake reads no CPPFLAGS of its own, so the preprocessor's flags go in front
# of the compilers'.
CFLAGS="$(flags CPPFLAGS) $(flags CFLAGS) $PREFIX_MAP"
CXXFLAGS="$(flags CPPFLAGS) $(flags CXXFLAGS) $PREFIX_MAP"
LDFLAGS="$(flags LDFLAGS)"
export CFLAGS CXXFLAGS LDFLAGS

# The optimisation comes from the flags above, so the build type adds none.
# Nothing but the game is built: CPack then installs what is there, without
# building everything first.
cmake -S "$SOURCE_DIR" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=None -DBUILD_TESTING=OFF -DSOLMETO_BUILD_TOOLS=OFF \
    -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >"$BUILD_DIR/configure.log"
cmake --build "$BUILD_DIR" -j "${JOBS:-2}" --target solmeto package_files >"$BUILD_DIR/build.log"
cpack --config "$BUILD_DIR/CPackConfig.cmake" -B "$OUT_DIR" >"$BUILD_DIR/cpack.log"
rm -rf "$OUT_DIR/_CPack_Packages"
ls "$OUT_DIR"/solmeto_*.deb
