# shellcheck shell=bash
# The one way the test, benchmark and screenshot scripts start a virtual X
# display. Sourced; defines start_private_xvfb and process_gone.
#
#   start_private_xvfb LOG SCREEN [XVFB_OPTIONS...]
#
# Starts Xvfb with one screen of SCREEN (WIDTHxHEIGHTxDEPTH), no TCP and the
# options given, its output in LOG. Xvfb picks the first free display itself
# (-displayfd) and says which once it listens, so runs that start displays
# at the same moment never pick the same one. Once the display answers,
# exports DISPLAY and sets XVFB_PID; otherwise stops the server, leaves
# XVFB_PID empty and returns 1.

XVFB_START_TRIES=100   # tenths of a second to wait for the display

# True once the process has ended (gone, or a zombie not yet reaped).
process_gone() {
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
    stat=${stat##*) }
    [[ ${stat:0:1} == Z ]]
}

start_private_xvfb() {
    local log=$1 screen=$2 number_file number=""
    shift 2
    XVFB_PID=""
    number_file=$(mktemp "${TMPDIR:-/tmp}/solmeto-display.XXXXXX") || return 1
    Xvfb -displayfd 3 -nolisten tcp -screen 0 "$screen" "$@" 3>"$number_file" >"$log" 2>&1 &
    XVFB_PID=$!
    for _ in $(seq "$XVFB_START_TRIES"); do
        # The number comes as one line, written once the server listens.
        if [[ $(wc -l <"$number_file") -ge 1 ]]; then
            number=$(head -n 1 "$number_file")
            break
        fi
        process_gone "$XVFB_PID" && break
        sleep 0.1
    done
    rm -f "$number_file"
    if [[ -n $number ]] && DISPLAY=":$number" xdpyinfo >/dev/null 2>&1; then
        export DISPLAY=":$number"
        return 0
    fi
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
    XVFB_PID=""
    return 1
}
