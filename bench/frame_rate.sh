#!/usr/bin/env bash
# Prints how many passes per second the frame loop makes under Xvfb, which
# never waits for a vertical blank, so the platform's own pacing shows: the
# figure should sit at the refresh rate (60), not in the thousands. Also
# prints the processor time the real game takes while it runs.
# Usage: bench/frame_rate.sh BUILD_DIR   (run from the repository root)
set -euo pipefail
build=${1:-build}
root=$(pwd)
# Everything below runs on a private Xvfb display.
if [ "${2:-}" != --on-display ]; then
    exec bash "$root/tests/with_xvfb.sh" bash "$0" "$build" --on-display
fi
work=$(mktemp -d)
game_pid=
cleanup() {
    [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime" SDL_AUDIODRIVER=dummy

echo "-- as the game chooses (on Xvfb OpenGL runs on the processor, so it draws in software):"
"$build/bench/frame_loop_bench"
echo "-- OpenGL on the processor, for comparison:"
SDL_RENDER_DRIVER=opengl "$build/bench/frame_loop_bench"

# The real game for five seconds: processor ticks from /proc.
"$root/$build/solmeto" &
game_pid=$!
sleep 1
ticks() { awk '{print $14 + $15}' "/proc/$game_pid/stat"; }
start=$(ticks)
sleep 5
end=$(ticks)
hz=$(getconf CLK_TCK)
kill -TERM "$game_pid"
wait "$game_pid" || true
game_pid=
awk -v t=$((end - start)) -v hz="$hz" \
    'BEGIN { printf "game: %.1f%% of one core over 5 s on the title screen\n", 100 * t / hz / 5 }'
