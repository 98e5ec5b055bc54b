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
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh" "$@"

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

e2e_start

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
openbox_checks() {
    run_check "frame centred on the screen under openbox" check_frame_centred
    REASON=""
    if check_no_maximise; then
        pass "no maximise under openbox ($NO_MAX_HOW)"
    else
        fail "no maximise under openbox" "$REASON"
    fi
    run_check "closing the window under openbox ends with status 0" check_close_window
}
with_openbox_copy openbox_checks

finish
