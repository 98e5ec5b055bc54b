#!/usr/bin/env bash
# Sets up a Debian 12 machine for ソルメト, builds it and then plays or tests:
#   bash run.sh play   install what is missing, build, start the game
#   bash run.sh test   install what is missing, build, run every test (and
#                      again with the sanitizers) and print the figures
#   bash run.sh web    install what is missing, build the browser site
#                      (build-web/site/) and its zip (build-web/solmeto-web.zip)
set -euo pipefail
cd "$(dirname "$0")"

mode=${1:-play}
case "$mode" in
    play | test | web) ;;
    *)
        echo "usage: bash run.sh [play|test|web]" >&2
        exit 2
        ;;
esac

# What building and playing needs: the compiler and CMake, SDL2 with its
# mixer and TrueType add-ons, fontconfig, FreeType, Xlib, and the face.
packages=(cmake make g++ pkg-config libsdl2-dev libsdl2-mixer-dev libsdl2-ttf-dev
    libfontconfig-dev libfreetype-dev libx11-dev fonts-klee)
# What the tests need besides: GoogleTest, Cairo for the asset generator, a
# virtual X display, the XTest library the end-to-end tests drive the game
# with, the XDamage library the latency probe watches it with, a small window
# manager, a Wayland compositor to nest in the virtual display, the X
# inspection tools, and what builds and checks the Debian package, its menu
# entry and its software-centre entry.
if [ "$mode" = test ]; then
    packages+=(googletest libgtest-dev libgmock-dev libcairo2-dev xvfb libxtst-dev libxdamage-dev openbox weston x11-utils
        dpkg-dev desktop-file-utils lintian appstream)
fi

# What the browser build needs: Debian's emscripten, Ninja, dpkg-source for
# the libraries' Debian sources, fontTools and the face it cuts, and zip; its
# tests need Chromium besides, and npm for puppeteer-core.
web_packages=(emscripten ninja-build dpkg-dev python3-fonttools fonts-klee zip)
if [ "$mode" = web ]; then
    packages=("${web_packages[@]}")
elif [ "$mode" = test ]; then
    packages+=("${web_packages[@]}" chromium)
    command -v npm >/dev/null || packages+=(npm)
fi

missing=()
for package in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [ "$status" = "install ok installed" ] || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "installing: ${missing[*]}"
    sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The browser build: the libraries from Debian's sources into the cache
# (once), then the game, the site and its zip in build-web.
build_web() {
    # Debian's emcc finds acorn there whichever node runs it; wasm-opt takes
    # every core unless told.
    export NODE_PATH=/usr/share/nodejs BINARYEN_CORES=${BINARYEN_CORES:-$(nproc)}
    local prefix
    prefix=$(bash tools/deps/build_web_libs.sh | tail -n1)
    emcmake cmake -S . -B build-web -G Ninja -DCMAKE_BUILD_TYPE=Release \
        "-DSOLMETO_WEB_PREFIX=$prefix" -DBUILD_TESTING="$1" >/dev/null
    cmake --build build-web -j "$(nproc)"
}

if [ "$mode" = web ]; then
    build_web OFF
    echo "the site: build-web/site/ (serve it, then open index.html); its zip: build-web/solmeto-web.zip"
    exit 0
fi

if [ "$mode" = play ]; then
    # The game alone: no tests, benchmarks or asset tools.
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF -DSOLMETO_BUILD_TOOLS=OFF
    cmake --build build -j "$(nproc)" --target solmeto
    exec ./build/solmeto
fi
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DSOLMETO_BUILD_TOOLS=ON
cmake --build build -j "$(nproc)"
ctest --test-dir build --output-on-failure
# The browser build: the rule tests and the replay under node, the site end
# to end in headless Chromium.
build_web ON
ctest --test-dir build-web --output-on-failure
# The same tests built with AddressSanitizer and UndefinedBehaviorSanitizer.
bash tests/sanitize.sh build-sanitize
# The figures: frame rate and processor time, then frame cost against a bare
# SDL frame, allocations, start-up and pacing, then the delay from a click
# to the screen and to the sound.
bash bench/frame_rate.sh build
bash bench/run_bench.sh build
bash bench/latency.sh build
# The browser's figures: load to first frame, passes a second, processor
# time, the site's size and the delay from a click to the screen.
bash tests/web/run.sh bench build-web
