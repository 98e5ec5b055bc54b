#!/usr/bin/env bash
# Runs a command on a private Xvfb display of its own (1024x768, depth 24,
# unless --screen names another WIDTHxHEIGHTxDEPTH), then stops the display.
# With --wm, a small window manager (openbox) runs on the display too.
# Usage: with_xvfb.sh [--screen WxHxD] [--wm] COMMAND [ARGS...]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
window_manager=no
screen=1024x768x24
if [ "${1:-}" = --screen ]; then
    screen=$2
    shift 2
fi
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
# -noreset: the server must not reset when its last client leaves, or a
# client connecting just then (openbox, the command) finds no display.
if ! start_private_xvfb "$work/xvfb.log" "$screen" -noreset; then
    echo "with_xvfb: no display could be started:" >&2
    cat "$work/xvfb.log" >&2
    exit 1
fi
# The window manager counts as up once it names itself on the root window.
wm_ready() {
    local check
    check=$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | awk '/window id/ { print $NF }')
    [ -n "$check" ] && xprop -id "$check" _NET_WM_NAME 2>/dev/null | grep -q '"Openbox"'
}
if [ "$window_manager" = yes ]; then
    openbox --sm-disable >"$work/openbox.log" 2>&1 &
    wm_pid=$!
    for _ in $(seq 200); do
        wm_ready && break
        process_gone "$wm_pid" && break
        sleep 0.1
    done
    if ! wm_ready; then
        echo "with_xvfb: openbox did not start on $DISPLAY within 20 s:" >&2
        cat "$work/openbox.log" >&2
        exit 1
    fi
fi
status=0
"$@" || status=$?
if [ "$status" -ne 0 ] && [ -n "$wm_pid" ]; then
    if process_gone "$wm_pid"; then
        echo "with_xvfb: openbox ended while the command ran:" >&2
    else
        echo "with_xvfb: openbox was running; its output:" >&2
    fi
    cat "$work/openbox.log" >&2
fi
exit "$status"
