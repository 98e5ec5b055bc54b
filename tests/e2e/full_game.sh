#!/usr/bin/env bash
# A whole game of the real binary in a real X window, played by a script.
#
#   full_game.sh SOLMETO_BINARY REPOSITORY_ROOT [XSHOT [XCLOSE [STANDIN_BMP]]]
#
# Over stand-in pictures it chooses 易しい, clicks into play and swings now
# and then while the petals fall, waits for the results screen, watches the
# four stages of the reveal appear about a second apart (a screenshot of
# each), and clicks back to the title screen. A game at 易しい lasts about a
# minute; the script allows four.
#
# Prints "ok - NAME" or "not ok - NAME: REASON" per check and finally
# "N passed, M failed"; exits 1 when anything failed. Set E2E_ARTIFACTS to a
# folder to keep the screenshots.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh" "$@"

readonly GAME_WAIT=240        # seconds for five real petals to fall
readonly SWING_EVERY=7        # seconds between the player's swings in play
readonly STAGE_WAIT=3         # seconds for the next stage of the reveal
# The lines that stages 1 to 4 add start at these rows: the label, the
# count, the master's heading, his words. A line's ink lies a little below
# its top, clear of the line above: rows top+14 to top+36 tell it is there.
readonly STAGE_ROWS=(170 210 260 300)
readonly INK_FROM=14 INK_ROWS=22

now_ms() {
    echo $(($(date +%s%N) / 1000000))
}

# results_stage: sets STAGE to the stage the results screen shows (white
# texts and no yellow credit), judged by which lines hold white.
STAGE=""
results_stage() {
    local white yellow stage=0 row line
    read_shot yellow count "$YELLOW" || return 1
    read_shot white count "$WHITE" || return 1
    [[ $yellow == 0 && $white != 0 ]] || { REASON="not the results screen"; return 1; }
    for row in "${STAGE_ROWS[@]}"; do
        read_shot line count "$WHITE" 0 $((row + INK_FROM)) "$GAME_W" "$INK_ROWS" || return 1
        [[ $line != 0 ]] && stage=$((stage + 1))
    done
    STAGE=$stage
}

click() {
    xdotool mousedown 1 2>/dev/null && sleep 0.05 && xdotool mouseup 1 2>/dev/null
}

check_into_play() {
    point_at 100 340 || return 1
    poll "$POINTER_WAIT" box_covers_row 320 || return 1
    click || { REASON="xdotool could not click"; return 1; }
    poll "$PLAY_WAIT" play_shows "$AT_REST"
}

RESULTS_AT=""
check_game_reaches_results() {
    local started last_swing now
    started=$(now_ms)
    last_swing=$started
    while true; do
        if results_stage; then
            RESULTS_AT=$(now_ms)
            echo "# results after $(((RESULTS_AT - started) / 1000)) s of play"
            "$XSHOT" "$WIN" save "$WORK/results-stage$STAGE.ppm" 2>/dev/null || true
            [[ $STAGE -le 1 ]] || { REASON="the results screen was first seen at stage $STAGE"; return 1; }
            return 0
        fi
        now=$(now_ms)
        if [[ $((now - started)) -gt $((GAME_WAIT * 1000)) ]]; then
            REASON="no results screen after ${GAME_WAIT} s"
            "$XSHOT" "$WIN" save "$WORK/no-results.ppm" 2>/dev/null || true
            return 1
        fi
        # A swing now and then: it may cut a petal, or a decoy, whose
        # banner the next swing splits.
        if [[ $((now - last_swing)) -gt $((SWING_EVERY * 1000)) ]]; then
            click || true
            last_swing=$now
        fi
        sleep 0.25
    done
}

stage_is() {
    results_stage || return 1
    [[ $STAGE -ge $1 ]] || { REASON="stage $STAGE shows"; return 1; }
}

check_stages_appear() {
    local want seen_at previous=$RESULTS_AT gap gaps=""
    for want in 1 2 3 4; do
        poll "$STAGE_WAIT" stage_is "$want" || { REASON="stage $want did not show: $REASON"; return 1; }
        [[ $STAGE -eq $want ]] || { REASON="stage $STAGE showed where $want was due"; return 1; }
        seen_at=$(now_ms)
        "$XSHOT" "$WIN" save "$WORK/results-stage$want.ppm" 2>/dev/null || true
        gap=$((seen_at - previous))
        gaps+=" ${gap}"
        previous=$seen_at
    done
    echo "# stages seen after (ms):$gaps"
    # From the second stage on they come 60 frames apart.
    for gap in $gaps; do
        [[ $gap -lt 2500 ]] || { REASON="a stage came ${gap} ms after the one before"; return 1; }
    done
}

title_back() {
    local yellow
    read_shot yellow count "$YELLOW" || return 1
    [[ $yellow != 0 ]] || { REASON="no yellow credit line"; return 1; }
    box_covers_row 320
}

check_click_returns() {
    click || { REASON="xdotool could not click"; return 1; }
    poll "$PLAY_WAIT" title_back || return 1
    "$XSHOT" "$WIN" save "$WORK/title-again.ppm" 2>/dev/null || true
}

check_escape_ends() {
    send_escape "$WIN" || { REASON="xdotool key failed"; return 1; }
    expect_exit "$GAME_PID" 0 "Escape"
}

e2e_start

readonly CHECKS=(
    "check_into_play|pointer on 易しい and a click: play begins"
    "check_game_reaches_results|with a swing every ${SWING_EVERY} s the game reaches the results screen within ${GAME_WAIT} s"
    "check_stages_appear|the reveal's four stages appear in turn, each within ${STAGE_WAIT} s"
    "check_click_returns|a click at the last stage returns to the title screen"
    "check_escape_ends|Escape ends the game with status 0"
)
REASON=""
if make_standin_data && start_with_window "$STANDIN_DIR"; then
    for entry in "${CHECKS[@]}"; do
        run_check "${entry#*|}" "${entry%%|*}"
        if [[ $LAST_OK != 1 ]]; then
            break
        fi
    done
    release_inputs
    end_game "$GAME_PID" "$WIN"
else
    fail "the game starts over stand-in pictures" "$REASON"
fi

finish
