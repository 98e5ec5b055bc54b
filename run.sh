#!/usr/bin/env bash
# Sets up a Debian 12 machine for ソルメト, builds it and then plays or tests:
#   bash run.sh play   install what is missing, build, start the game
#   bash run.sh test   install what is missing, build, run every test (and
#                      again with the sanitizers) and print the figures
set -euo pipefail
cd "$(dirname "$0")"

mode=${1:-play}
case "$mode" in
    play | test) ;;
    *)
        echo "usage: bash run.sh [play|test]" >&2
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
# entry and its software-centre entry; then the sound servers players have,
# which the sound checks and the latency bench start privately (PulseAudio
# and its pactl, PipeWire with WirePlumber and pipewire-pulse, a session
# bus), and the PulseAudio client library they record the sink through.
if [ "$mode" = test ]; then
    packages+=(googletest libgtest-dev libgmock-dev libcairo2-dev xvfb libxtst-dev libxdamage-dev openbox weston x11-utils
        dpkg-dev desktop-file-utils lintian appstream
        pulseaudio pulseaudio-utils pipewire pipewire-bin pipewire-pulse wireplumber dbus libpulse-dev)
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

if [ "$mode" = play ]; then
    # The game alone: no tests, benchmarks or asset tools.
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF -DSOLMETO_BUILD_TOOLS=OFF
    cmake --build build -j "$(nproc)" --target solmeto
    exec ./build/solmeto
fi
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DSOLMETO_BUILD_TOOLS=ON
cmake --build build -j "$(nproc)"
ctest --test-dir build --output-on-failure
# The same tests built with AddressSanitizer and UndefinedBehaviorSanitizer.
bash tests/sanitize.sh build-sanitize
# The figures: frame rate and processor time, then frame cost against a bare
# SDL frame, allocations, start-up and pacing, then the delay from a click
# to the screen and to the sound through each sound server, then the
# underruns each server reports in two minutes of play with every core busy.
bash bench/frame_rate.sh build
bash bench/run_bench.sh build
bash bench/latency.sh build
bash bench/underruns.sh build
