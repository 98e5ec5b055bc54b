#!/usr/bin/env bash
# Sets up a Debian 12 machine for ソルメト, builds it and then plays or tests:
#   bash run.sh play   install what is missing, build, start the game
#   bash run.sh test   install what is missing, build, run every test (and
#                      again with the sanitizers, the Windows build's under
#                      Wine and the browser build's in headless Chromium
#                      and Firefox ESR) and print the figures from short runs
#   bash run.sh bench  install what is missing, build, print the figures
#                      from full-length runs
#   bash run.sh windows  install what is missing, cross-build the Windows
#                      release: build-windows/solmeto-VERSION-windows-x64.zip
#   bash run.sh web    install what is missing, build the browser site
#                      (build-web/site/) and its zip (build-web/solmeto-web.zip)
set -euo pipefail
cd "$(dirname "$0")"

mode=${1:-play}
case "$mode" in
    play | test | bench | windows | web) ;;
    *)
        echo "usage: bash run.sh [play|test|bench|windows|web]" >&2
        exit 2
        ;;
esac

# What building and playing needs: the compiler and CMake, SDL2 with its
# mixer and TrueType add-ons, fontconfig, FreeType, Xlib, and the face.
packages=(cmake make g++ pkg-config libsdl2-dev libsdl2-mixer-dev libsdl2-ttf-dev
    libfontconfig-dev libfreetype-dev libx11-dev fonts-klee)
# What the Windows release needs: mingw-w64's compilers, Ninja, the tools
# that fetch and unpack Debian's sources of its libraries, fontTools for the
# face it ships, and zip. Its tests need Wine and GoogleTest's sources too.
windows_packages=(cmake ninja-build g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
    binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev dpkg-dev python3 python3-fonttools zip fonts-klee)
if [ "$mode" = windows ]; then
    packages=("${windows_packages[@]}")
fi
# What the tests need besides: GoogleTest, Cairo for the asset generator, a
# virtual X display, the XTest library the end-to-end tests drive the game
# with, the XDamage library the latency probe watches it with, a small window
# manager, a Wayland compositor to nest in the virtual display, the X
# inspection tools, and what builds and checks the Debian package, its menu
# entry and its software-centre entry; then the sound servers players have,
# which the sound checks and the latency bench start privately (PulseAudio
# and its pactl, PipeWire with WirePlumber and pipewire-pulse, a session
# bus), and the PulseAudio client library they record the sink through;
# and pgrep, with which a failed test run ends the builds beside it.
if [ "$mode" = test ] || [ "$mode" = bench ]; then
    packages+=(googletest libgtest-dev libgmock-dev libcairo2-dev xvfb libxtst-dev libxdamage-dev openbox weston x11-utils
        dpkg-dev desktop-file-utils lintian appstream
        pulseaudio pulseaudio-utils pipewire pipewire-bin pipewire-pulse wireplumber dbus libpulse-dev procps)
    packages+=("${windows_packages[@]}" wine wine64 googletest unzip)
fi

# What the browser build needs: Debian's emscripten, Ninja, dpkg-source for
# the libraries' Debian sources, fontTools and the face it cuts, and zip; its
# tests need Chromium and Firefox ESR besides, and npm for puppeteer-core.
web_packages=(emscripten ninja-build dpkg-dev python3-fonttools fonts-klee zip)
if [ "$mode" = web ]; then
    packages=("${web_packages[@]}")
elif [ "$mode" = test ] || [ "$mode" = bench ]; then
    packages+=("${web_packages[@]}" chromium firefox-esr)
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

# The Windows release, cross-built against the libraries built once from
# Debian's sources into the cache (tools/deps/build_windows_libs.sh).
configure_windows() {
    local prefix
    prefix=$(bash tools/deps/build_windows_libs.sh)
    cmake --preset windows -DSOLMETO_WINDOWS_PREFIX="$prefix" "$@"
}
if [ "$mode" = windows ]; then
    configure_windows -DBUILD_TESTING=OFF
    cmake --build build-windows -j "$(nproc)" --target release_zip
    ls build-windows/solmeto-*-windows-x64.zip
    exit 0
fi

# The browser build: the libraries from Debian's sources into the cache
# (once), then the game, the site and its zip in build-web.
build_web() {
    # Debian's emcc finds acorn there whichever node runs it; wasm-opt takes
    # every core unless told.
    export NODE_PATH=/usr/share/nodejs BINARYEN_CORES=${BINARYEN_CORES:-$(nproc)}
    local prefix
    prefix=$(bash tools/deps/build_web_libs.sh | tail -n1)
    emcmake cmake --preset web "-DSOLMETO_WEB_PREFIX=$prefix" -DBUILD_TESTING="$1" >/dev/null
    cmake --build build-web -j "$(nproc)"
}
if [ "$mode" = web ]; then
    build_web OFF
    echo "the site: build-web/site/ (serve it, then open index.html); its zip: build-web/solmeto-web.zip"
    exit 0
fi

if [ "$mode" = play ]; then
    # The game alone: no tests, benchmarks or asset tools.
    cmake --preset linux -DBUILD_TESTING=OFF -DSOLMETO_BUILD_TOOLS=OFF
    cmake --build build -j "$(nproc)" --target solmeto
    exec ./build/solmeto
fi
# The figures: frame rate and processor time, then frame cost against a bare
# SDL frame, allocations, start-up and pacing, then the delay from a click
# to the screen and to the sound through each sound server (CLICKS for each
# reference loop), then the underruns each server reports in SECONDS of play
# with every core busy, then the Windows build's frame rate and idle
# processor time under Wine, then the browser's load to first frame, passes
# a second, processor time, the site's size and click to screen.
print_figures() {
    local clicks=$1 seconds=$2
    bash bench/frame_rate.sh build
    bash bench/run_bench.sh build
    bash bench/latency.sh build "$clicks"
    bash bench/underruns.sh build "$seconds"
    bash bench/frame_rate_windows.sh build-windows
    bash tests/web/run.sh bench build-web
}

cmake --preset linux
cmake --build build -j "$(nproc)"
# Then the Windows build, whose end-to-end tests this build's
# windows_e2e_tests drives; the browser build; and the same tests built with
# AddressSanitizer and UndefinedBehaviorSanitizer.
build_windows() {
    configure_windows -DBUILD_TESTING=ON -DSOLMETO_HOST_BUILD="$PWD/build"
    cmake --build build-windows -j "$(nproc)"
}
build_sanitized() {
    bash tests/sanitize.sh --build-only build-sanitize
}
builds=(windows web sanitized)
if [ "$mode" = bench ]; then
    build_windows
    build_web ON
    build_sanitized
    print_figures 200 120
    exit 0
fi
# The end-to-end tests mostly wait for what the game shows and sounds, so
# each of the other builds runs while the tests before its own run, at a
# lower priority: the machine is as busy as the tests are made to pass on,
# and each suite waits only for its own build. Each build's output is shown
# before its tests; build/built-NAME holds its status once it has ended.
rm -f build/built-* build/build-*.log
(
    renice -n 10 "$BASHPID" >/dev/null
    # Each in a shell of its own, which stops at its first failure.
    export -f configure_windows build_windows build_web build_sanitized
    for name in "${builds[@]}"; do
        status=0
        command=build_$name
        [ "$name" = web ] && command="build_web ON"
        bash -euo pipefail -c "$command" >"build/build-$name.log" 2>&1 || status=$?
        echo "$status" >"build/built-$name"
        [ "$status" -eq 0 ] || exit "$status"
    done
) &
builder=$!
# Should a test fail, the builds beside it end too.
stop_tree() {
    local child
    for child in $(pgrep -P "$1"); do
        stop_tree "$child"
    done
    kill "$1" 2>/dev/null || true
}
trap 'stop_tree "$builder"' EXIT
# Waits for a build of the ones above, shows its output, and fails with it.
await_build() {
    while [ ! -f "build/built-$1" ]; do
        if ! kill -0 "$builder" 2>/dev/null && [ ! -f "build/built-$1" ]; then
            echo "the $1 build did not finish" >&2
            exit 1
        fi
        sleep 1
    done
    cat "build/build-$1.log"
    local status
    status=$(cat "build/built-$1")
    if [ "$status" -ne 0 ]; then
        echo "the $1 build failed (status $status)" >&2
        exit "$status"
    fi
}
ctest --test-dir build --output-on-failure
# The Windows build's tests under Wine.
await_build windows
ctest --test-dir build-windows --output-on-failure
# The browser build: the rule tests and the replay under node, the site end
# to end in headless Chromium and Firefox ESR.
await_build web
ctest --test-dir build-web --output-on-failure
# The sanitized tests.
await_build sanitized
wait "$builder"
trap - EXIT
bash tests/sanitize.sh --test-only build-sanitize
# Every figure, from runs short enough for a test run: 40 clicks for each
# reference loop, 20 seconds of play for the underruns.
print_figures 40 20
