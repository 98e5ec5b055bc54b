#!/usr/bin/env bash
# Writes, from the CMakeCache.txt of one SDL2 configure run with Debian's
# emscripten, the results of its configure checks ("Have include ...",
# "Have symbol ...", "Test ...") as a CMake initial cache, so that later
# builds skip the checks, which run one compiler start after another:
#   bash tools/deps/record_sdl2_web_checks.sh BUILD/CMakeCache.txt > tools/deps/sdl2_web_checks.cmake
set -euo pipefail
cache=${1:?usage: record_sdl2_web_checks.sh CMakeCache.txt}
echo "# The answers Debian's emscripten 3.1.6 gives to the configure checks of"
echo "# SDL 2.26.5's CMake build, recorded from one full configure run by"
echo "# tools/deps/record_sdl2_web_checks.sh; build_web_libs.sh hands them to"
echo "# SDL's configure. An empty value is a check that failed."
awk '
    /^\/\/(Have |Test )/ { help = substr($0, 3); next }
    help != "" && /:INTERNAL=/ {
        split($0, parts, ":INTERNAL=")
        printf "set(%s \"%s\" CACHE INTERNAL \"%s\")\n", parts[1], parts[2], help
    }
    { help = "" }
' "$cache" | LC_ALL=C sort
