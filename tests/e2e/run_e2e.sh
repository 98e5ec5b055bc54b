#!/usr/bin/env bash
# End-to-end checks of the real game binary in a real X window.
#
#   run_e2e.sh SOLMETO_BINARY REPOSITORY_ROOT [XSHOT [XCLOSE [STANDIN_BMP]]]
#
# Starts a private Xvfb (1024x768, depth 24) and a private XDG_RUNTIME_DIR,
# runs the game several times and drives it with xdotool: window name, size
# and placement, Escape and closing the window, the single-copy lock, a run
# without DATA/, the title screen's difficulty rows under the pointer and a
# click into play (with stand-in pictures), and the frame's placement under
# openbox. XSHOT, XCLOSE and STANDIN_BMP are the helpers built from xshot.c,
# xclose.c and standin_bmp.c next to this script; when they are not given
# they are compiled here with cc.
#
# Prints "ok - NAME" or "not ok - NAME: REASON" per check and finally
# "N passed, M failed"; exits 1 when anything failed.
#
# Set E2E_ARTIFACTS to a folder to keep the screenshots (PPM) and logs.
set -euo pipefail

if [[ $# -lt 2 || $# -gt 5 ]]; then
    echo "usage: $0 SOLMETO_BINARY REPOSITORY_ROOT [XSHOT [XCLOSE [STANDIN_BMP]]]" >&2
    exit 2
fi

export LC_ALL=C
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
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

# True once the process has ended (gone, or a zombie not yet reaped).
process_gone() {
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
    stat=${stat##*) }
    [[ ${stat:0:1} == Z ]]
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
    local n tries
    for n in $(seq 140 199); do
        [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]] && continue
        # -retro paints the root with the classic weave, so a window that
        # draws nothing stands out from one that draws black; -noreset keeps
        # the server's state when its last client leaves between runs.
        Xvfb ":$n" -nolisten tcp -noreset -retro -screen 0 "${SCREEN_W}x${SCREEN_H}x24" \
            >"$WORK/xvfb.log" 2>&1 &
        XVFB_PID=$!
        LIVE[$XVFB_PID]=1
        for tries in $(seq 50); do
            if DISPLAY=":$n" xdpyinfo >/dev/null 2>&1 && ! process_gone "$XVFB_PID"; then
                export DISPLAY=":$n"
                return 0
            fi
            process_gone "$XVFB_PID" && break
            sleep 0.1
        done
        stop_process "$XVFB_PID"
        XVFB_PID=""
    done
    REASON="no free display between :140 and :199 where Xvfb starts (see its log)"
    return 1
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

# --- Helpers --------------------------------------------------------------

build_helpers() {
    if [[ -z $XSHOT ]]; then
        XSHOT="$WORK/xshot"
        cc -O2 -Wall -Wextra "$HERE/xshot.c" -lX11 -o "$XSHOT" 2>"$WORK/cc.log" ||
            { REASON="cc xshot.c: $(head -n 3 "$WORK/cc.log")"; return 1; }
    fi
    if [[ -z $XCLOSE ]]; then
        XCLOSE="$WORK/xclose"
        cc -O2 -Wall -Wextra "$HERE/xclose.c" -lX11 -o "$XCLOSE" 2>"$WORK/cc.log" ||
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

# --- The checks -----------------------------------------------------------

check_name() {
    local name
    name=$(xdotool getwindowname "$WIN" 2>/dev/null) || { REASON="xdotool getwindowname failed"; return 1; }
    [[ $name == "$CAPTION" ]] || { REASON="the name is '$name'"; return 1; }
}

check_size() {
    local w h
    w=$(window_field "$WIN" Width)
    h=$(window_field "$WIN" Height)
    [[ $w == "$GAME_W" && $h == "$GAME_H" ]] || { REASON="the client area is ${w}x${h}"; return 1; }
}

check_centred_bare() {
    local want_x=$(((SCREEN_W - GAME_W) / 2)) want_y=$(((SCREEN_H - GAME_H) / 2)) x y tries
    for tries in $(seq 20); do
        x=$(window_field "$WIN" "Absolute upper-left X")
        y=$(window_field "$WIN" "Absolute upper-left Y")
        [[ $x == "$want_x" && $y == "$want_y" ]] && return 0
        sleep 0.1
    done
    REASON="the client's top-left is ($x,$y), not ($want_x,$want_y)"
    return 1
}

check_lock_file() {
    [[ -f "$XDG_RUNTIME_DIR/solmeto.lock" ]] || { REASON="no solmeto.lock in $XDG_RUNTIME_DIR"; return 1; }
}

FIRST_PID=""
FIRST_WIN=""
check_second_copy_exits() {
    local second
    start_game "$REPO_ROOT"
    second=$GAME_PID
    if ! wait_exit "$second" 3; then
        REASON="the second copy still runs after 3 s"
        stop_process "$second"
        return 1
    fi
    [[ $EXIT_STATUS -eq 255 ]] || { REASON="the second copy ended with status $EXIT_STATUS"; return 1; }
}

check_first_copy_survives() {
    process_gone "$FIRST_PID" && { REASON="the first copy has ended"; return 1; }
    xdotool search --onlyvisible --all --pid "$FIRST_PID" --class solmeto 2>/dev/null | grep -qx "$FIRST_WIN" ||
        { REASON="the first copy's window $FIRST_WIN is no longer shown"; return 1; }
}

check_escape_key() {
    send_escape "$FIRST_WIN" || { REASON="xdotool key failed"; return 1; }
    expect_exit "$FIRST_PID" 0 "xdotool key Escape"
}

check_escape_down_up() {
    start_with_window "$REPO_ROOT" || return 1
    local pid=$GAME_PID
    xdotool keydown --window "$WIN" Escape 2>/dev/null || { REASON="xdotool keydown failed"; end_game "$pid" "$WIN"; return 1; }
    sleep 0.1
    # The game may already be gone with its window: then the key-up has nowhere to go.
    xdotool keyup --window "$WIN" Escape 2>/dev/null || true
    local result=0
    expect_exit "$pid" 0 "Escape down and up" || result=1
    release_inputs
    return $result
}

check_escape_with_button_held() {
    start_with_window "$REPO_ROOT" || return 1
    local pid=$GAME_PID pointer
    if ! xdotool mousemove --window "$WIN" $((GAME_W / 2)) $((GAME_H / 2)) 2>/dev/null ||
        ! xdotool mousedown 1 2>/dev/null; then
        REASON="xdotool could not press the button over the window"
        release_inputs
        end_game "$pid" "$WIN"
        return 1
    fi
    pointer=$("$XSHOT" "$WIN" pointer 2>/dev/null) || true
    if [[ $pointer != "$((GAME_W / 2)) $((GAME_H / 2)) "* || $((${pointer##* } & 1)) -eq 0 ]]; then
        REASON="the left button is not held over the window's centre (pointer: '$pointer')"
        release_inputs
        end_game "$pid" "$WIN"
        return 1
    fi
    sleep 0.2   # some frames with the button held
    local result=0
    send_escape "$WIN" || true
    expect_exit "$pid" 0 "Escape with the left button held" || result=1
    release_inputs
    return $result
}

check_start_after_kill() {
    start_with_window "$REPO_ROOT" || { REASON="the first copy: $REASON"; return 1; }
    local killed=$GAME_PID
    kill -KILL "$killed"
    wait_exit "$killed" 3 || { REASON="the killed copy did not end"; return 1; }
    start_with_window "$REPO_ROOT" || { REASON="after SIGKILL: $REASON"; return 1; }
    local pid=$GAME_PID
    send_escape "$WIN" || true
    expect_exit "$pid" 0 "Escape (the copy started after SIGKILL)"
}

EMPTY_DIR=""
check_runs_without_data() {
    EMPTY_DIR="$WORK/empty"
    mkdir -p "$EMPTY_DIR"
    start_with_window "$EMPTY_DIR"
}

# Without DATA/ the title screen is its texts alone: white, and the yellow
# credit as its lowest line, on black. Sets WHITE_COUNT.
WHITE_COUNT=""
window_holds_texts_only() {
    local other white yellow white_bottom yellow_top
    read_shot other count-other "$BLACK,$WHITE,$YELLOW" || return 1
    read_shot white bounds "$WHITE" || return 1
    read_shot yellow bounds "$YELLOW" || return 1
    WHITE_COUNT=${white##* }
    [[ $other == 0 ]] || { REASON="$other of $((GAME_W * GAME_H)) pixels are neither black, white nor yellow"; return 1; }
    [[ ${white##* } != 0 ]] || { REASON="no white text"; return 1; }
    [[ ${yellow##* } != 0 ]] || { REASON="no yellow text"; return 1; }
    read -r _ _ _ white_bottom _ <<<"$white"
    read -r _ yellow_top _ _ _ <<<"$yellow"
    [[ $yellow_top -gt $white_bottom ]] ||
        { REASON="yellow starts at row $yellow_top, above the white texts' last row $white_bottom"; return 1; }
}

check_texts_only_without_data() {
    local want_x=$(((SCREEN_W - GAME_W) / 2)) want_y=$(((SCREEN_H - GAME_H) / 2)) count result=0
    # Away from the difficulty rows, so that none is chosen.
    point_at $((GAME_W - 40)) 20 || return 1
    # The window is drawn over the root's weave: whatever the game leaves
    # undrawn keeps it, so no other colour means the game painted black.
    poll 3 window_holds_texts_only || result=1
    "$XSHOT" "$WIN" save "$WORK/no-data.ppm" 2>/dev/null || true
    [[ $result == 0 ]] || return 1
    # The same on the screen itself, and the root around it still shows
    # the weave, so the helper does see colours.
    count=$("$XSHOT" root count-other "$BLACK,$WHITE,$YELLOW" "$want_x" "$want_y" "$GAME_W" "$GAME_H") || count="?"
    [[ $count == 0 ]] || { REASON="$count pixels of the window's place on the screen are neither black, white nor yellow"; return 1; }
    count=$("$XSHOT" root count "$WHITE" "$want_x" "$want_y" "$GAME_W" "$GAME_H") || count="?"
    [[ $count == "$WHITE_COUNT" ]] || { REASON="the screen shows $count white pixels where the window has $WHITE_COUNT"; return 1; }
    count=$("$XSHOT" root count-nonblack 0 0 "$want_x" "$want_y") || count="?"
    [[ $count != 0 && $count != "?" ]] || { REASON="the root beside the window reads black too: the screenshot proves nothing"; return 1; }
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

check_box_on_middle_row() {
    local result=0
    point_at 100 380 || return 1
    poll "$POINTER_WAIT" box_covers_row 360 || result=1
    "$XSHOT" "$WIN" save "$WORK/title-box.ppm" 2>/dev/null || true
    return $result
}

check_box_cleared_off_rows() {
    point_at 400 100 || return 1
    poll "$POINTER_WAIT" no_grey
}

check_box_left_of_window() {
    local x y
    x=$(window_field "$WIN" "Absolute upper-left X")
    y=$(window_field "$WIN" "Absolute upper-left Y")
    [[ -n $x && -n $y ]] || { REASON="xwininfo gave no position"; return 1; }
    point_at_screen $((x - 60)) $((y + 340)) -60 340 || return 1
    poll "$POINTER_WAIT" box_covers_row 320
}

check_title_before_click() {
    point_at 100 340 || return 1
    poll "$POINTER_WAIT" box_covers_row 320 || return 1
    title_shown
}

check_press_swings() {
    local pointer
    xdotool mousedown 1 2>/dev/null || { REASON="xdotool mousedown failed"; return 1; }
    pointer=$("$XSHOT" "$WIN" pointer 2>/dev/null) || true
    [[ $pointer == "100 340 "* && $((${pointer##* } & 1)) -eq 1 ]] ||
        { REASON="the left button is not held at (100,340) (pointer: '$pointer')"; return 1; }
    poll "$PLAY_WAIT" play_shows "$SWINGING"
}

check_release_rests() {
    xdotool mouseup 1 2>/dev/null || { REASON="xdotool mouseup failed"; return 1; }
    poll "$PLAY_WAIT" play_shows "$AT_REST"
}

# petal_in_sight: a whole petal or a decoy shows; sets PETAL_BOUNDS.
PETAL_BOUNDS=""
petal_in_sight() {
    read_shot PETAL_BOUNDS bounds "$PETAL,$DECOY" || return 1
    [[ ${PETAL_BOUNDS##* } != 0 ]] || { REASON="no petal ($PETAL) or decoy ($DECOY) in sight"; return 1; }
}

FIRST_PETAL_BOTTOM=""
check_petal_appears() {
    poll "$RELEASE_WAIT" petal_in_sight || return 1
    "$XSHOT" "$WIN" save "$WORK/petal-first.ppm" 2>/dev/null || true
    read -r _ _ _ FIRST_PETAL_BOTTOM _ <<<"$PETAL_BOUNDS"
}

petal_lower() {
    local bottom
    petal_in_sight || return 1
    read -r _ _ _ bottom _ <<<"$PETAL_BOUNDS"
    [[ $bottom -gt $FIRST_PETAL_BOTTOM ]] ||
        { REASON="the petal's lowest row is $bottom, first seen at $FIRST_PETAL_BOTTOM"; return 1; }
}

check_petal_falls() {
    [[ -n $FIRST_PETAL_BOTTOM ]] || { REASON="no petal was seen"; return 1; }
    poll "$FALL_WAIT" petal_lower
}

# Frame extents: sets FRAME_L FRAME_R FRAME_T FRAME_B.
read_frame_extents() {
    local line
    line=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null) || return 1
    [[ $line == *"= "* ]] || return 1
    IFS=', ' read -r FRAME_L FRAME_R FRAME_T FRAME_B <<<"${line#*= }"
    [[ -n $FRAME_B ]]
}

check_frame_centred() {
    local tries x="" y="" outer_w outer_h want_x want_y
    FRAME_L="" FRAME_R="" FRAME_T="" FRAME_B=""
    # The game moves its window once the frame's size is known.
    for tries in $(seq 30); do
        if read_frame_extents "$WIN"; then
            x=$(window_field "$WIN" "Absolute upper-left X")
            y=$(window_field "$WIN" "Absolute upper-left Y")
            outer_w=$((GAME_W + FRAME_L + FRAME_R))
            outer_h=$((GAME_H + FRAME_T + FRAME_B))
            want_x=$(((SCREEN_W - outer_w) / 2))
            want_y=$(((SCREEN_H - outer_h) / 2))
            if [[ $((x - FRAME_L)) == "$want_x" && $((y - FRAME_T)) == "$want_y" ]]; then
                return 0
            fi
        fi
        sleep 0.1
    done
    if [[ -z $FRAME_B ]]; then
        REASON="openbox set no _NET_FRAME_EXTENTS within 3 s"
    else
        REASON="frame ${FRAME_L},${FRAME_R},${FRAME_T},${FRAME_B} (l,r,t,b): outer top-left is ($((x - FRAME_L)),$((y - FRAME_T))), not ($want_x,$want_y) for ${outer_w}x${outer_h}"
    fi
    return 1
}

# Sets NO_MAX_HOW to what showed it.
NO_MAX_HOW=""
check_no_maximise() {
    local actions hints min max tries
    for tries in $(seq 20); do
        actions=$(xprop -id "$WIN" _NET_WM_ALLOWED_ACTIONS 2>/dev/null) || actions=""
        [[ $actions == *"= "* ]] && break
        sleep 0.1
    done
    hints=$(xprop -id "$WIN" WM_NORMAL_HINTS 2>/dev/null) || hints=""
    min=$(sed -n 's/.*minimum size: \([0-9]*\) by \([0-9]*\).*/\1x\2/p' <<<"$hints")
    max=$(sed -n 's/.*maximum size: \([0-9]*\) by \([0-9]*\).*/\1x\2/p' <<<"$hints")
    local by_actions=0 by_hints=0
    if [[ $actions == *"= "* && $actions != *_NET_WM_ACTION_MAXIMIZE_HORZ* &&
        $actions != *_NET_WM_ACTION_MAXIMIZE_VERT* ]]; then
        by_actions=1
    fi
    [[ $min == "${GAME_W}x${GAME_H}" && $max == "${GAME_W}x${GAME_H}" ]] && by_hints=1
    local shown=()
    [[ $by_actions == 1 ]] && shown+=("_NET_WM_ALLOWED_ACTIONS lacks MAXIMIZE_HORZ/VERT")
    [[ $by_hints == 1 ]] && shown+=("WM_NORMAL_HINTS min = max = ${GAME_W}x${GAME_H}")
    if [[ ${#shown[@]} -gt 0 ]]; then
        NO_MAX_HOW="${shown[0]}${shown[1]:+; ${shown[1]}}"
        return 0
    fi
    REASON="allowed actions: '${actions#*= }'; normal hints min '$min' max '$max'"
    return 1
}

check_close_window() {
    "$XCLOSE" "$WIN" 2>"$WORK/xclose.log" || { REASON="xclose: $(head -n 1 "$WORK/xclose.log")"; return 1; }
    expect_exit "$GAME_PID" 0 "a _NET_CLOSE_WINDOW request (openbox sends WM_DELETE_WINDOW)"
}

# --- The run --------------------------------------------------------------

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

# One copy from the repository root, no window manager: name, size,
# placement, the lock, a second copy, then Escape.
if start_with_window "$REPO_ROOT"; then
    FIRST_PID=$GAME_PID
    FIRST_WIN=$WIN
    run_check "window name is $CAPTION" check_name
    run_check "client area is ${GAME_W}x${GAME_H}" check_size
    run_check "client area centred at ($(((SCREEN_W - GAME_W) / 2)),$(((SCREEN_H - GAME_H) / 2))) without a window manager" check_centred_bare
    run_check "lock file made in the private XDG_RUNTIME_DIR" check_lock_file
    run_check "second copy ends within 3 s with status 255" check_second_copy_exits
    run_check "first copy and its window outlive the second copy" check_first_copy_survives
    run_check "Escape (xdotool key) ends with status 0" check_escape_key
    end_game "$FIRST_PID" "$FIRST_WIN"
else
    fail "first copy shows its window" "$REASON"
fi

run_check "Escape (keydown, pause, keyup) ends with status 0" check_escape_down_up
run_check "Escape with the left button held ends with status 0" check_escape_with_button_held
run_check "new copy starts and shows its window after the first was killed with SIGKILL" check_start_after_kill

run_check "runs and shows its window from a folder without DATA/" check_runs_without_data
if [[ $LAST_OK == 1 ]]; then
    run_check "without DATA/ only the title's white texts and yellow credit line on black" check_texts_only_without_data
    end_game "$GAME_PID" "$WIN"
else
    fail "without DATA/ only the title's white texts and yellow credit line on black" "no window to look at"
fi

# The title screen over stand-in pictures: the rows under the pointer, then
# a click into play. Each entry is FUNCTION|NAME.
readonly TITLE_CHECKS=(
    "check_box_on_middle_row|pointer on 普通: grey box exactly over columns 0..$ROW_BOX_RIGHT of rows 360..399"
    "check_box_cleared_off_rows|pointer away from the rows: no grey box"
    "check_box_left_of_window|pointer left of the window at row 1's height: grey box over rows 320..359"
    "check_title_before_click|pointer on 易しい before a click: texts, sword at rest ($AT_REST) at ($SWORD_X,$SWORD_Y)"
    "check_press_swings|left button pressed on a row: within ${PLAY_WAIT} s no text and the sword swinging ($SWINGING)"
    "check_release_rests|left button released in play: sword at rest ($AT_REST), still no text"
    "check_petal_appears|in play a petal ($PETAL) or decoy ($DECOY) shows within ${RELEASE_WAIT} s"
    "check_petal_falls|the petal is seen lower down within ${FALL_WAIT} s"
)
REASON=""
if make_standin_data && start_with_window "$STANDIN_DIR"; then
    for entry in "${TITLE_CHECKS[@]}"; do
        run_check "${entry#*|}" "${entry%%|*}"
    done
    release_inputs
    end_game "$GAME_PID" "$WIN"
else
    for entry in "${TITLE_CHECKS[@]}"; do
        fail "${entry#*|}" "no title screen to look at: $REASON"
    done
fi

# Last, under a window manager.
REASON=""
if start_openbox; then
    if start_with_window "$REPO_ROOT"; then
        run_check "frame centred on the screen under openbox" check_frame_centred
        REASON=""
        if check_no_maximise; then
            pass "no maximise under openbox ($NO_MAX_HOW)"
        else
            fail "no maximise under openbox" "$REASON"
        fi
        run_check "closing the window under openbox ends with status 0" check_close_window
        end_game "$GAME_PID" "$WIN"
    else
        fail "copy under openbox shows its window" "$REASON"
    fi
    stop_openbox
else
    fail "openbox starts" "$REASON"
fi

finish
