#!/usr/bin/env bash
# Runs a command on a private Xvfb display of its own, then stops the display.
# With --wm, a small window manager (openbox) runs on the display too.
# Usage: with_xvfb.sh [--wm] COMMAND [ARGS...]
set -euo pipefail
window_manager=no
if [ "${1:-}" = --wm ]; then
    window_manager=yes
    shift
fi
xvfb_pid=
wm_pid=
cleanup() {
    [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
}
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
        if [ "$window_manager" = yes ]; then
            openbox >/dev/null 2>&1 &
            wm_pid=$!
            for _ in $(seq 50); do
                xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
                sleep 0.1
            done
        fi
        "$@"
        exit $?
    fi
    kill "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=
done
echo "with_xvfb: no display could be started" >&2
exit 1
