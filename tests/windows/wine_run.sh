#!/usr/bin/env bash
# Runs a Windows program under Wine in the test run's prefix, as ctest's
# emulator for the cross-built tests and for the end-to-end program's copies:
#   wine_run.sh PREFIX PROGRAM.exe [ARGS...]
#   wine_run.sh PREFIX --make     make the prefix afresh, start its server warm
#   wine_run.sh PREFIX --stop     stop the prefix's server
# Every program draws with SDL's software renderer and plays into a file of
# its own with SDL's disk audio, and Wine's own messages stay quiet.
set -euo pipefail
prefix=${1:?usage: wine_run.sh PREFIX PROGRAM [ARGS...]}
shift
export WINEPREFIX=$prefix
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono and no Gecko: a fresh prefix would otherwise offer to install them.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
export SDL_RENDER_DRIVER=${SDL_RENDER_DRIVER:-software}
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-disk}

case "${1:-}" in
    --make)
        rm -rf "$prefix"
        mkdir -p "$prefix"
        # The server is started first and kept running until --stop, so
        # that no program pays for its start.
        wineserver -p </dev/null >/dev/null 2>&1
        wineboot -i >/dev/null 2>&1
        exit 0
        ;;
    --stop)
        [ -d "$prefix" ] && wineserver -k || true
        exit 0
        ;;
esac

if [ -z "${SDL_DISKAUDIOFILE:-}" ]; then
    audio=$(mktemp "${TMPDIR:-/tmp}/solmeto-audio.XXXXXX")
    trap 'rm -f "$audio"' EXIT
    export SDL_DISKAUDIOFILE=$audio
fi
status=0
wine "$@" || status=$?
exit "$status"
