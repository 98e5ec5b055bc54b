#!/usr/bin/env bash
# Prints the delay a player feels from a click to its answer: on screen for
# the real game and for two reference loops on the same renderer, and in
# the sound for the game's swing. Runs build/bench/latency_probe on a
# private Xvfb display with openbox, from the repository root, where DATA/
# lies. Figures, not assertions; it fails only when nothing could be
# measured. Takes about two and a half minutes.
# Usage: bash bench/latency.sh BUILD_DIR   (run from the repository root)
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
exec bash "$root/tests/with_xvfb.sh" --wm "$build/bench/latency_probe" --game="$build/solmeto" \
    --loops="$build/bench/latency_loops" --root="$root"
