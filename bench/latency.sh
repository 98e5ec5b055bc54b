#!/usr/bin/env bash
# Prints the delay a player feels from a click to its answer: on screen for
# two reference loops on the same renderer, then through a private
# PulseAudio and a private PipeWire in turn, in the sound for a 256-frame
# reference program and for the real game's swing, with the game's click to
# screen in the same run. Runs build/bench/latency_probe on a private Xvfb
# display with openbox, from the repository root, where DATA/ lies. Figures,
# not assertions; it fails only when nothing could be measured. Takes about
# ten minutes at its full 200 clicks for each loop (300 for each sound
# subject); fewer CLICKS shorten every part alike.
# Usage: bash bench/latency.sh BUILD_DIR [CLICKS]   (run from the repository root)
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
clicks=${2:-200}
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
exec bash "$root/tests/with_xvfb.sh" --wm "$build/bench/latency_probe" --game="$build/solmeto" \
    --loops="$build/bench/latency_loops" --tone="$build/bench/sound_reference" --root="$root" --clicks="$clicks"
