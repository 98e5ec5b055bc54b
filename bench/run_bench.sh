#!/usr/bin/env bash
# Runs build/solmeto_bench on a private Xvfb display from the repository
# root, where DATA/ lies: frame cost per scene against a bare SDL frame,
# allocations per frame, start-up, peak memory and pacing.
# Usage: bash bench/run_bench.sh BUILD_DIR   (run from the repository root)
set -euo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
if [ "${2:-}" != --on-display ]; then
    exec bash "$root/tests/with_xvfb.sh" bash "$0" "$build" --on-display
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime" SDL_AUDIODRIVER=dummy
cd "$root"
"$build/solmeto_bench"
