#!/usr/bin/env bash
# Runs a command on a private Xvfb display of its own (1024x768, depth 24),
# then stops the display. With --wm, a small window manager (openbox) runs on
# the display too.
# Usage: with_xvfb.sh [--wm] COMMAND [ARGS...]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
window_manager=no
if [ "${1:-}" = --wm ]; then
    window_manager=yes
    shift
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/solmeto-xvfb.XXXXXX")
XVFB_PID=
wm_pid=
cleanup() {
    [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
    if [ -n "$XVFB_PID" ]; then
        kill "$XVFB_PID" 2>/dev/null || true
        wait "$XVFB_PID" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
if ! start_private_xvfb "$work/xvfb.log" 1024x768x24; then
    echo "with_xvfb: no display could be started:" >&2
    cat "$work/xvfb.log" >&2
    exit 1
fi
if [ "$window_manager" = yes ]; then
    openbox >/dev/null 2>&1 &
    wm_pid=$!
    for _ in $(seq 50); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
        sleep 0.1
    done
fi
status=0
"$@" || status=$?
exit "$status"
