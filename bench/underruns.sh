#!/usr/bin/env bash
# Prints the underruns each sound server reports while the game is played
# through it, a press every 150 ms, with a busy loop on every core: a
# private PulseAudio (its underrun reports at its debug log level), then a
# private PipeWire (pipewire-pulse's underflows and the graph's xruns at
# their info level). Runs build/bench/latency_probe --underruns on a private
# Xvfb display, from the repository root, where DATA/ lies. Figures, not
# assertions; it fails only when nothing could be measured.
# With REFERENCE=1 in the environment, the 256-frame sound reference
# (bench/sound_reference.cpp) is measured the same way after the game.
# Usage: bash bench/underruns.sh BUILD_DIR [SECONDS]   (120 by default, for each server)
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
seconds=${2:-120}
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
reference=()
[ "${REFERENCE:-0}" = 1 ] && reference=(--tone="$build/bench/sound_reference")
exec bash "$root/tests/with_xvfb.sh" "$build/bench/latency_probe" --game="$build/solmeto" --root="$root" \
    --underruns="$seconds" "${reference[@]}"
