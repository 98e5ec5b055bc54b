#!/usr/bin/env bash
# Runs a command on a private Xvfb display of its own, then stops the display.
# Usage: with_xvfb.sh COMMAND [ARGS...]
set -euo pipefail
xvfb_pid=
cleanup() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true; }
trap cleanup EXIT
for n in $(seq 200 260); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 50); do
        DISPLAY=":$n" xdpyinfo >/dev/null 2>&1 && break
        sleep 0.1
    done
    if DISPLAY=":$n" xdpyinfo >/dev/null 2>&1; then
        export DISPLAY=":$n"
        "$@"
        exit $?
    fi
    kill "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=
done
echo "with_xvfb: no display could be started" >&2
exit 1
