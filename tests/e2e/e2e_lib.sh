# Shared by the end-to-end scripts: bookkeeping of checks, starting and
# ending copies of the game, a private Xvfb and openbox, the Xlib helpers,
# and the stand-in pictures whose colours tell the frames apart. Sourced with
# the script's own arguments:
#
#   source e2e_lib.sh SOLMETO_BINARY REPOSITORY_ROOT [XSHOT [XCLOSE [STANDIN_BMP]]]
#
# Set E2E_ARTIFACTS to a folder to keep the screenshots (PPM) and logs.
set -euo pipefail

if [[ $# -lt 2 || $# -gt 5 ]]; then
    echo "usage: $0 SOLMETO_BINARY REPOSITORY_ROOT [XSHOT [XCLOSE [STANDIN_BMP]]]" >&2
    exit 2
fi

export LC_ALL=C
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$HERE/../xvfb.sh"   # start_private_xvfb and process_gone
GAME_BIN=$(realpath "$1")
REPO_ROOT=$(realpath "$2")
XSHOT=${3:-}
XCLOSE=${4:-}
STANDIN_BMP=${5:-}

readonly SCREEN_W=1024 SCREEN_H=768 GAME_W=640 GAME_H=480
readonly CAPTION="ソルメト"
readonly WINDOW_WAIT=5   # seconds for a window to show
readonly EXIT_WAIT=3     # seconds for the game to end once told to
readonly POINTER_WAIT=2  # seconds for the picture to follow the pointer
readonly PLAY_WAIT=1     # seconds for a click to leave the title screen
# The longest wait before a release is 700 frames (11.7 s at 60 Hz); the
# petal shows from its release frame on.
readonly RELEASE_WAIT=14
readonly FALL_WAIT=2     # seconds for a petal in sight to be seen lower down

# Colours as xshot prints them.
readonly WHITE=FFFFFF YELLOW=FFFF00 GREY=808080 BLACK=000000
# The stand-in swordsman sheet: body, sword at rest, sword swinging.
readonly BODY=203040 AT_REST=0000C0 SWINGING=C00000
# The stand-in petal sheet: whole, half, unused, decoy, decoy cut.
readonly PETAL=FF80C0 HALF=80FF80 UNUSED=808000 DECOY=8000FF DECOY_CUT=00FFFF
readonly ROW_BOX_RIGHT=299   # the chosen row's box covers columns 0..299
readonly ROW_BOX_HEIGHT=40
readonly SWORD_X=620 SWORD_Y=130   # inside the sword frames, clear of every text

STARTED_AT=$(date +%s%N)
WORK=$(mktemp -d "${TMPDIR:-/tmp}/solmeto-e2e.XXXXXX")
PASSED=0
FAILED=0
REASON=""
XVFB_PID=""
OPENBOX_PID=""
declare -A LIVE=()   # processes started here and not yet reaped

# --- Bookkeeping ---------------------------------------------------------

pass() {
    echo "ok - $1"
    PASSED=$((PASSED + 1))
}

fail() {
    echo "not ok - $1: $2"
    FAILED=$((FAILED + 1))
}

# run_check NAME COMMAND...: the command sets REASON when it fails.
# LAST_OK tells the caller how it went.
LAST_OK=0
run_check() {
    local name=$1
    shift
    REASON=""
    if "$@"; then
        LAST_OK=1
        pass "$name"
    else
        LAST_OK=0
        fail "$name" "${REASON:-failed}"
    fi
}

finish() {
    local elapsed_ms=$((($(date +%s%N) - STARTED_AT) / 1000000))
    echo "# took $((elapsed_ms / 1000)).$(printf '%03d' $((elapsed_ms % 1000))) s"
    echo "$PASSED passed, $FAILED failed"
    [[ $FAILED -eq 0 ]]
}

# wait_exit PID SECONDS: reaps the process if it ends in time and sets
# EXIT_STATUS; returns 1 while it still runs.
EXIT_STATUS=""
wait_exit() {
    local pid=$1 tries=$(($2 * 20))
    while ! process_gone "$pid"; do
        tries=$((tries - 1))
        if [[ $tries -le 0 ]]; then
            return 1
        fi
        sleep 0.05
    done
    EXIT_STATUS=0
    # (quiet: bash would report a killed job on stderr)
    { wait "$pid"; } 2>/dev/null || EXIT_STATUS=$?
    unset "LIVE[$pid]"
    return 0
}

# Ends a process started here: TERM, then KILL, and reaps it.
stop_process() {
    local pid=$1
    [[ -n $pid && -n ${LIVE[$pid]:-} ]] || return 0
    kill -TERM "$pid" 2>/dev/null || true
    if ! wait_exit "$pid" 2; then
        kill -KILL "$pid" 2>/dev/null || true
        wait_exit "$pid" 2 || true
    fi
}

cleanup() {
    local pid
    set +e
    trap '' INT TERM HUP   # a second signal must not cut the clean-up short
    for pid in "${!LIVE[@]}"; do
        [[ $pid == "$XVFB_PID" ]] || stop_process "$pid"
    done
    stop_process "$OPENBOX_PID"
    stop_process "$XVFB_PID"
    if [[ -n ${E2E_ARTIFACTS:-} ]]; then
        mkdir -p "$E2E_ARTIFACTS" && cp -f "$WORK"/*.ppm "$WORK"/*.log "$E2E_ARTIFACTS"/ 2>/dev/null
    fi
    rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# --- The game -------------------------------------------------------------

GAME_PID=""
# start_game DIR: runs the game with DIR as its working directory.
start_game() {
    (cd "$1" && exec "$GAME_BIN") >>"$WORK/game.log" 2>&1 &
    GAME_PID=$!
    LIVE[$GAME_PID]=1
}

# find_window PID: prints the id of the visible window of that copy; gives
# up after WINDOW_WAIT seconds, or as soon as the copy has ended.
find_window() {
    local pid=$1 tries found
    for tries in $(seq $((WINDOW_WAIT * 2))); do
        found=$(timeout 0.5 xdotool search --sync --onlyvisible --all --pid "$pid" --class solmeto \
            2>/dev/null | head -n 1) || true
        if [[ -n $found ]]; then
            echo "$found"
            return 0
        fi
        process_gone "$pid" && return 1
    done
    return 1
}

# Starts a copy in DIR and waits for its window: sets GAME_PID and WIN.
WIN=""
start_with_window() {
    start_game "$1"
    WIN=$(find_window "$GAME_PID") || true
    if [[ -z $WIN ]]; then
        if process_gone "$GAME_PID"; then
            wait_exit "$GAME_PID" 1 || true
            REASON="the game ended with status $EXIT_STATUS before showing a window"
        else
            REASON="no visible window of class solmeto within ${WINDOW_WAIT} s"
        fi
        stop_process "$GAME_PID"
        return 1
    fi
}

send_escape() {
    xdotool key --window "$1" Escape 2>/dev/null
}

# xdotool sends to a window under the pointer through XTEST, so a key or
# button it pressed stays down in the server when the matching release went
# astray (its window gone). A key still down would end the next copy at once.
release_inputs() {
    xdotool keyup Escape 2>/dev/null || true
    xdotool mouseup 1 2>/dev/null || true
}

# expect_exit PID STATUS WHAT: the game ends within EXIT_WAIT with STATUS.
expect_exit() {
    if ! wait_exit "$1" "$EXIT_WAIT"; then
        REASON="still running ${EXIT_WAIT} s after $3"
        stop_process "$1"
        return 1
    fi
    if [[ $EXIT_STATUS -ne $2 ]]; then
        REASON="ended with status $EXIT_STATUS after $3, not $2"
        return 1
    fi
}

# Ends the copy a check left running, politely first.
end_game() {
    local pid=$1 window=${2:-}
    [[ -n ${LIVE[$pid]:-} ]] || return 0
    [[ -z $window ]] || send_escape "$window" || true
    wait_exit "$pid" "$EXIT_WAIT" || stop_process "$pid"
}

# window_field WIN FIELD: a number from xwininfo, e.g. "Absolute upper-left X".
window_field() {
    xwininfo -id "$1" 2>/dev/null | awk -F: -v field="  $2" '$1 == field { gsub(/ /, "", $2); print $2 }'
}

# --- X server and window manager ------------------------------------------

start_xvfb() {
    # -retro paints the root with the classic weave, so a window that draws
    # nothing stands out from one that draws black; -noreset keeps the
    # server's state when its last client leaves between runs.
    if ! start_private_xvfb "$WORK/xvfb.log" "${SCREEN_W}x${SCREEN_H}x24" -noreset -retro; then
        REASON="Xvfb did not start (see its log)"
        return 1
    fi
    LIVE[$XVFB_PID]=1
}

start_openbox() {
    mkdir -p "$WORK/openbox/config" "$WORK/openbox/cache" "$WORK/openbox/data"
    XDG_CONFIG_HOME="$WORK/openbox/config" XDG_CACHE_HOME="$WORK/openbox/cache" \
        XDG_DATA_HOME="$WORK/openbox/data" openbox --sm-disable >>"$WORK/openbox.log" 2>&1 &
    OPENBOX_PID=$!
    LIVE[$OPENBOX_PID]=1
    local tries check
    for tries in $(seq 50); do
        check=$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | awk '/window id/ { print $NF }')
        if [[ -n $check ]] && xprop -id "$check" _NET_WM_NAME 2>/dev/null | grep -q '"Openbox"'; then
            return 0
        fi
        process_gone "$OPENBOX_PID" && break
        sleep 0.1
    done
    REASON="openbox did not announce itself on the root window within 5 s"
    stop_process "$OPENBOX_PID"
    OPENBOX_PID=""
    return 1
}

stop_openbox() {
    stop_process "$OPENBOX_PID"
    OPENBOX_PID=""
    # Without a window manager nothing answers for the root window any more.
    xprop -root -remove _NET_SUPPORTING_WM_CHECK 2>/dev/null || true
}

# with_openbox_copy FUNCTION: under openbox, runs FUNCTION with a copy of the
# game started from the repository root (GAME_PID and WIN set), then ends
# the copy and openbox; a failure to start either is one failed check.
with_openbox_copy() {
    REASON=""
    if ! start_openbox; then
        fail "openbox starts" "$REASON"
        return
    fi
    if start_with_window "$REPO_ROOT"; then
        "$1"
        end_game "$GAME_PID" "$WIN"
    else
        fail "copy under openbox shows its window" "$REASON"
    fi
    stop_openbox
}

# --- Helpers --------------------------------------------------------------

build_helpers() {
    if [[ -z $XSHOT ]]; then
        XSHOT="$WORK/xshot"
        cc -O2 -Wall -Wextra "$HERE/xshot.c" "$HERE/ximage.c" -lX11 -o "$XSHOT" 2>"$WORK/cc.log" ||
            { REASON="cc xshot.c: $(head -n 3 "$WORK/cc.log")"; return 1; }
    fi
    if [[ -z $XCLOSE ]]; then
        XCLOSE="$WORK/xclose"
        cc -O2 -Wall -Wextra "$HERE/xclose.c" "$HERE/ximage.c" -lX11 -o "$XCLOSE" \
            2>"$WORK/cc.log" ||
            { REASON="cc xclose.c: $(head -n 3 "$WORK/cc.log")"; return 1; }
    fi
    if [[ -z $STANDIN_BMP ]]; then
        STANDIN_BMP="$WORK/standin_bmp"
        cc -O2 -Wall -Wextra "$HERE/standin_bmp.c" -o "$STANDIN_BMP" 2>"$WORK/cc.log" ||
            { REASON="cc standin_bmp.c: $(head -n 3 "$WORK/cc.log")"; return 1; }
    fi
    XSHOT=$(realpath "$XSHOT")
    XCLOSE=$(realpath "$XCLOSE")
    STANDIN_BMP=$(realpath "$STANDIN_BMP")
    [[ -x $XSHOT && -x $XCLOSE && -x $STANDIN_BMP ]] || { REASON="helpers not executable"; return 1; }
}

# poll SECONDS COMMAND...: tries the command every 50 ms until it succeeds
# or SECONDS have passed; a failure keeps the last try's REASON.
poll() {
    local tries=$(($1 * 20))
    shift
    while true; do
        REASON=""
        "$@" && return 0
        tries=$((tries - 1))
        [[ $tries -gt 0 ]] || return 1
        sleep 0.05
    done
}

# read_shot VARIABLE ARGUMENTS...: VARIABLE = what xshot prints about WIN.
read_shot() {
    local variable=$1 output
    shift
    output=$("$XSHOT" "$WIN" "$@" 2>"$WORK/xshot.log") ||
        { REASON="xshot $*: $(head -n 1 "$WORK/xshot.log")"; return 1; }
    printf -v "$variable" '%s' "$output"
}

# pointer_is X Y: WIN sees the pointer at client (X,Y).
pointer_is() {
    local pointer=""
    read_shot pointer pointer || return 1
    [[ $pointer == "$1 $2 "* ]] || { REASON="the pointer is at '$pointer' (x y buttons), not ($1,$2)"; return 1; }
}

# point_at X Y: moves the pointer to client (X,Y) of WIN.
point_at() {
    xdotool mousemove --window "$WIN" "$1" "$2" 2>/dev/null || { REASON="xdotool mousemove failed"; return 1; }
    poll 1 pointer_is "$1" "$2"
}

# point_at_screen X Y CLIENT_X CLIENT_Y: moves the pointer to screen (X,Y),
# which WIN must see as client (CLIENT_X,CLIENT_Y).
point_at_screen() {
    xdotool mousemove "$1" "$2" 2>/dev/null || { REASON="xdotool mousemove failed"; return 1; }
    poll 1 pointer_is "$3" "$4"
}

# --- The title screen, with stand-in pictures ------------------------------

STANDIN_DIR=""
# DATA/bushi.bmp: three 556 x 360 frames, and DATA/hana.bmp: five 24 x 24
# frames side by side, one colour each (none black, the key).
make_standin_data() {
    STANDIN_DIR="$WORK/standin"
    mkdir -p "$STANDIN_DIR/DATA"
    "$STANDIN_BMP" "$STANDIN_DIR/DATA/bushi.bmp" 556 1080 "$BODY" "$AT_REST" "$SWINGING" \
        2>"$WORK/standin.log" &&
        "$STANDIN_BMP" --columns "$STANDIN_DIR/DATA/hana.bmp" 120 24 \
            "$PETAL" "$HALF" "$UNUSED" "$DECOY" "$DECOY_CUT" 2>>"$WORK/standin.log" ||
        { REASON="standin_bmp: $(head -n 1 "$WORK/standin.log")"; return 1; }
}

# box_covers_row TOP: grey exactly over columns 0..299 of rows TOP..TOP+39,
# nothing but grey and white (the row's text) inside, mostly grey, and no
# grey anywhere else.
box_covers_row() {
    local top=$1 bottom=$(($1 + ROW_BOX_HEIGHT - 1)) bounds other grey
    local area=$(((ROW_BOX_RIGHT + 1) * ROW_BOX_HEIGHT))
    read_shot bounds bounds "$GREY" || return 1
    [[ $bounds == "0 $top $ROW_BOX_RIGHT $bottom "* ]] ||
        { REASON="grey spans '$bounds' (left top right bottom count), not columns 0..$ROW_BOX_RIGHT of rows $top..$bottom"; return 1; }
    grey=${bounds##* }
    [[ $((grey * 2)) -gt $area ]] || { REASON="only $grey of the box's $area pixels are grey"; return 1; }
    read_shot other count-other "$GREY,$WHITE" 0 "$top" $((ROW_BOX_RIGHT + 1)) "$ROW_BOX_HEIGHT" || return 1
    [[ $other == 0 ]] || { REASON="$other pixels of the box are neither grey nor white"; return 1; }
}

no_grey() {
    local grey
    read_shot grey count "$GREY" || return 1
    [[ $grey == 0 ]] || { REASON="$grey grey pixels remain"; return 1; }
}

# The title screen over the stand-in swordsman: texts, and the sword at rest.
title_shown() {
    local white sword
    read_shot white count "$WHITE" || return 1
    read_shot sword pixel "$SWORD_X" "$SWORD_Y" || return 1
    [[ $white != 0 ]] || { REASON="no white text"; return 1; }
    [[ $sword == "$AT_REST" ]] || { REASON="($SWORD_X,$SWORD_Y) reads $sword, not $AT_REST (sword at rest)"; return 1; }
}

# play_shows COLOUR: no text at all, and the sword frame seen at
# (SWORD_X,SWORD_Y) has COLOUR.
play_shows() {
    local texts sword
    read_shot texts count "$WHITE,$YELLOW" || return 1
    read_shot sword pixel "$SWORD_X" "$SWORD_Y" || return 1
    [[ $texts == 0 ]] || { REASON="$texts white or yellow pixels remain"; return 1; }
    [[ $sword == "$1" ]] || { REASON="($SWORD_X,$SWORD_Y) reads $sword, not $1"; return 1; }
}

# e2e_start: checks the binary, makes a private runtime folder, builds the
# helpers and starts Xvfb; ends the script when any of it fails.
e2e_start() {
    if [[ ! -x $GAME_BIN ]]; then
        fail "the game binary runs" "$GAME_BIN is not executable"
        finish
        exit 1
    fi

    RUNTIME_DIR="$WORK/runtime"
    mkdir -m 0700 "$RUNTIME_DIR"
    export XDG_RUNTIME_DIR="$RUNTIME_DIR"
    export SDL_AUDIODRIVER=dummy
    export SDL_VIDEODRIVER=x11
    unset WAYLAND_DISPLAY

    REASON=""
    if ! build_helpers || ! start_xvfb; then
        fail "set-up" "$REASON"
        finish
        exit 1
    fi
    echo "# display $DISPLAY, runtime dir $XDG_RUNTIME_DIR"
}
