#!/usr/bin/env bash
# Prints how many passes per second the frame loop makes under Xvfb, which
# never waits for a vertical blank, so the platform's own pacing shows: the
# figure should sit at the refresh rate (60), not in the thousands. Also
# prints the processor time the real game takes while it runs, at 100 % and
# at 150 %, where the picture is filtered into the window.
# Usage: bench/frame_rate.sh BUILD_DIR   (run from the repository root)
set -euo pipefail
build=${1:-build}
root=$(pwd)
# Everything below runs on a private Xvfb display.
# A screen that holds the window at 150 %, for the scaled runs below.
if [ "${2:-}" != --on-display ]; then
    exec bash "$root/tests/with_xvfb.sh" --screen 1600x1200x24 bash "$0" "$build" --on-display
fi
work=$(mktemp -d)
game_pid=
server_pid=
cleanup() {
    [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null || true
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime" SDL_AUDIODRIVER=dummy

echo "-- as the game chooses (on Xvfb OpenGL runs on the processor, so it draws in software):"
"$build/bench/frame_loop_bench"
echo "-- OpenGL on the processor, for comparison:"
SDL_RENDER_DRIVER=opengl "$build/bench/frame_loop_bench"
# The same at 150 % (Xft.dpi 144): the window 960 x 720, the picture copied
# to twice its size and filtered down into it once a pass.
xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "Xft.dpi:	144"
echo "-- at 150 %, as the game chooses (software):"
"$build/bench/frame_loop_bench"
echo "-- at 150 %, OpenGL on the processor:"
SDL_RENDER_DRIVER=opengl "$build/bench/frame_loop_bench"
xprop -root -remove RESOURCE_MANAGER

# The real game for five seconds on the title screen: processor ticks from
# /proc, of the game and of the sound server it plays through, if any.
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
measure_game() {
    local what=$1 server=${2:-}
    "$root/$build/solmeto" &
    game_pid=$!
    sleep 1
    local start server_start=0 end server_end=0
    start=$(ticks "$game_pid")
    [ -n "$server" ] && server_start=$(ticks "$server")
    sleep 5
    end=$(ticks "$game_pid")
    [ -n "$server" ] && server_end=$(ticks "$server")
    kill -TERM "$game_pid"
    wait "$game_pid" || true
    game_pid=
    awk -v t=$((end - start)) -v s=$((server_end - server_start)) -v hz="$(getconf CLK_TCK)" -v what="$what" \
        -v server="$server" 'BEGIN {
            printf "game: %.1f%% of one core over 5 s on the title screen, %s", 100 * t / hz / 5, what
            if (server != "") printf "; the server: %.1f%%", 100 * s / hz / 5
            printf "\n" }'
}
measure_game "silent (SDL's dummy audio driver)"
xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "Xft.dpi:	144"
measure_game "silent, at 150 % (960 x 720, filtered)"
SDL_RENDER_DRIVER=opengl measure_game "silent, at 150 %, OpenGL on the processor"
xprop -root -remove RESOURCE_MANAGER
SDL_RENDER_DRIVER=opengl measure_game "silent, at 100 %, OpenGL on the processor"

# The same through a private PulseAudio with a null sink, as a player's
# desktop plays it: the mixer's buffer sets how often both wake.
if command -v pulseaudio >/dev/null; then
    mkdir -m 700 "$work/pulse"
    XDG_RUNTIME_DIR="$work/pulse" HOME="$work" pulseaudio -n --daemonize=no --exit-idle-time=-1 \
        --use-pid-file=no -L "module-null-sink sink_name=out rate=44100" \
        -L "module-native-protocol-unix auth-anonymous=1" >"$work/pulse.log" 2>&1 &
    server_pid=$!
    for _ in $(seq 100); do
        [ -S "$work/pulse/pulse/native" ] && break
        sleep 0.05
    done
    XDG_RUNTIME_DIR="$work/pulse" SDL_AUDIODRIVER= measure_game "through PulseAudio" "$server_pid"
    kill -TERM "$server_pid"
    wait "$server_pid" || true
    server_pid=
else
    echo "game through PulseAudio: not measured (no pulseaudio)"
fi
