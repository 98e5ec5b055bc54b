#!/usr/bin/env bash
# The Windows build's figures under Wine on Xvfb, with SDL's software
# renderer: passes per second of the real frame loop (60 when pacing holds:
# Xvfb never waits for a vertical blank, so the pacing sleep on its waitable
# timer does all the keeping), and the processor time solmeto.exe and Wine's
# server take while the game idles on its title screen.
# Usage: bench/frame_rate_windows.sh BUILD_WINDOWS_DIR   (from the repository root)
set -euo pipefail
build=${1:-build-windows}
root=$(pwd)
if [ "${2:-}" != --on-display ]; then
    exec bash "$root/tests/with_xvfb.sh" bash "$0" "$build" --on-display
fi
work=$(mktemp -d)
prefix=$work/prefix
run=$root/tests/windows/wine_run.sh
game_pid=
cleanup() {
    [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null || true
    bash "$run" "$prefix" --stop
    rm -rf "$work"
}
trap cleanup EXIT

# A player's folder: the programs, DATA/ and the face beside them.
mkdir "$work/game"
cp "$build/solmeto.exe" "$build/frame_loop_bench.exe" "$build/KleeOne-SemiBold.ttf" "$work/game/"
cp -r "$root/DATA" "$work/game/"
bash "$run" "$prefix" --make
export SDL_DISKAUDIOFILE=$work/audio.raw

echo "-- Windows build under Wine, software renderer:"
bash "$run" "$prefix" "$work/game/frame_loop_bench.exe"

# The game for five seconds on its title screen: processor ticks from /proc
# for the game's own process (wine execs into it) and for Wine's server.
export WINEPREFIX=$prefix WINEDEBUG=-all SDL_RENDER_DRIVER=software SDL_AUDIODRIVER=disk
wine "$work/game/solmeto.exe" &
game_pid=$!
sleep 3
server_pid=$(pgrep -n -x wineserver64 || pgrep -n wineserver || true)
ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || echo 0; }
game_start=$(ticks "$game_pid")
server_start=$(ticks "$server_pid")
sleep 5
game_end=$(ticks "$game_pid")
server_end=$(ticks "$server_pid")
hz=$(getconf CLK_TCK)
kill -TERM "$game_pid"
wait "$game_pid" || true
game_pid=
awk -v g=$((game_end - game_start)) -v s=$((server_end - server_start)) -v hz="$hz" \
    'BEGIN { printf "solmeto.exe under Wine: %.1f%% of one core over 5 s on the title screen, Wine'"'"'s server %.1f%% more\n",
             100 * g / hz / 5, 100 * s / hz / 5 }'
