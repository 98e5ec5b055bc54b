#!/usr/bin/env bash
# End-to-end checks of how the real game starts, or says why it cannot: no
# display, the single-copy lock in every surrounding a desktop may give it,
# planted files at the lock's path, and a second start under a window
# manager bringing the running copy's window to the front.
#
#   single_copy.sh SOLMETO_BINARY REPOSITORY_ROOT [XSHOT [XCLOSE [STANDIN_BMP]]]
#
# Prints "ok - NAME" or "not ok - NAME: REASON" per check and finally
# "N passed, M failed"; exits 1 when anything failed.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh" "$@"

readonly NO_DISPLAY_WAIT_MS=1000
readonly ALREADY_RUNNING="solmeto: already running"

# --- No display --------------------------------------------------------------

# no_display_run EXPECTED_LINE ENV...: the game, with these changes to its
# environment, prints exactly EXPECTED_LINE and ends with 255 within a second.
no_display_run() {
    local expected=$1 started elapsed_ms status=0 output
    shift
    started=$(date +%s%N)
    output=$(cd "$REPO_ROOT" && env "$@" timeout 5 "$GAME_BIN" 2>&1) || status=$?
    elapsed_ms=$((($(date +%s%N) - started) / 1000000))
    [[ $status -eq 255 ]] || { REASON="ended with status $status, output '$output'"; return 1; }
    [[ $output == "$expected" ]] || { REASON="printed '$output'"; return 1; }
    [[ $elapsed_ms -lt $NO_DISPLAY_WAIT_MS ]] || { REASON="took $elapsed_ms ms"; return 1; }
}

check_no_display() {
    no_display_run "solmeto: cannot open a window: no display (DISPLAY is not set)" \
        -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER
}

check_dead_display() {
    no_display_run "solmeto: cannot open a window: no display (cannot connect to DISPLAY=:1999)" \
        -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=:1999
}

# A run that starts and ends normally prints nothing at all.
check_normal_run_silent() {
    local pid win
    (cd "$REPO_ROOT" && exec "$GAME_BIN") >"$WORK/normal.log" 2>&1 &
    pid=$!
    LIVE[$pid]=1
    win=$(find_window "$pid") || { REASON="no window"; stop_process "$pid"; return 1; }
    send_escape "$win" || true
    expect_exit "$pid" 0 "Escape" || { release_inputs; return 1; }
    release_inputs
    [[ ! -s $WORK/normal.log ]] || { REASON="it printed '$(head -c 200 "$WORK/normal.log")'"; return 1; }
}

# --- The lock's surroundings ---------------------------------------------------

# With these changes to the environment (and a private temporary folder),
# start a copy and wait for its window, then a second copy, which must end
# with 255 and say so while the first runs on. AFTER_FIRST, when given, is a
# check of what the first copy left, made before the second starts.
SURROUNDINGS=()
AFTER_FIRST=""
second_copy_refused() {
    local tmp="$WORK/tmp-$RANDOM$RANDOM" first first_win second output
    mkdir -m 0700 "$tmp"
    (cd "$REPO_ROOT" && exec env "${SURROUNDINGS[@]}" TMPDIR="$tmp" "$GAME_BIN") \
        >>"$WORK/game.log" 2>&1 &
    first=$!
    LIVE[$first]=1
    first_win=$(find_window "$first") || { REASON="the first copy showed no window"; stop_process "$first"; return 1; }
    if [[ -n $AFTER_FIRST ]] && ! eval "$AFTER_FIRST"; then
        REASON="after the first start: $AFTER_FIRST is false"
        stop_process "$first"
        return 1
    fi
    (cd "$REPO_ROOT" && exec env "${SURROUNDINGS[@]}" TMPDIR="$tmp" "$GAME_BIN") \
        >"$WORK/second.log" 2>&1 &
    second=$!
    LIVE[$second]=1
    if ! wait_exit "$second" 3; then
        REASON="the second copy still runs after 3 s"
        stop_process "$second"
        stop_process "$first"
        return 1
    fi
    output=$(cat "$WORK/second.log")
    local result=0
    if [[ $EXIT_STATUS -ne 255 || $output != "$ALREADY_RUNNING" ]]; then
        REASON="the second copy ended with status $EXIT_STATUS, saying '$output'"
        result=1
    elif process_gone "$first"; then
        REASON="the first copy ended"
        result=1
    fi
    stop_process "$first"
    return $result
}

FOREIGN_USER=nobody
check_lock_surroundings() {
    local long="/$(printf 'x%.0s' $(seq 4999))" failures=() entry name
    printf 'not a folder\n' >"$WORK/a-file"
    mkdir -m 0700 "$WORK/foreign"
    local foreign_ok=0
    if [[ $(id -u) -eq 0 ]] && chown "$FOREIGN_USER" "$WORK/foreign" 2>/dev/null; then
        foreign_ok=1
    fi
    # NAME|AFTER_FIRST|ENV... The missing folder is tried with the sound on
    # its default driver, whose start-up would create the folder.
    local cases=(
        "unset||-u XDG_RUNTIME_DIR"
        "empty||XDG_RUNTIME_DIR="
        "missing, sound on its default driver|[[ ! -e $WORK/missing ]]|-u SDL_AUDIODRIVER XDG_RUNTIME_DIR=$WORK/missing"
        "a file||XDG_RUNTIME_DIR=$WORK/a-file"
        "relative||XDG_RUNTIME_DIR=relative/runtime"
        "5000 characters long||XDG_RUNTIME_DIR=$long"
        "the private runtime folder||XDG_RUNTIME_DIR=$RUNTIME_DIR"
    )
    [[ $foreign_ok -eq 0 ]] || cases+=("another user's folder||XDG_RUNTIME_DIR=$WORK/foreign")
    for entry in "${cases[@]}"; do
        name=${entry%%|*}
        entry=${entry#*|}
        AFTER_FIRST=${entry%%|*}
        read -r -a SURROUNDINGS <<<"${entry#*|}"
        second_copy_refused || failures+=("$name: $REASON")
        echo "#   XDG_RUNTIME_DIR $name: ${REASON:-second copy refused}"
        REASON=""
    done
    AFTER_FIRST=""
    [[ $foreign_ok -eq 1 ]] || echo "#   (another user's folder left out: needs root to hand a folder to $FOREIGN_USER)"
    [[ ${#failures[@]} -eq 0 ]] || { REASON="${failures[*]}"; return 1; }
}

# --- Planted files at the lock's path --------------------------------------------

# A planted file makes the lock impossible: the game runs (unguarded) and
# neither follows a link nor writes into a file that is not its own.
PLANTED=""
check_planted() {
    local runtime="$WORK/planted-$RANDOM$RANDOM" first first_win target="$WORK/link-target-$RANDOM"
    mkdir -m 0700 "$runtime"
    printf 'untouched\n' >"$target"
    case $PLANTED in
        link) ln -s "$target" "$runtime/solmeto.lock" ;;
        dangling-link) ln -s "$WORK/nowhere-$RANDOM" "$runtime/solmeto.lock" ;;
        fifo) mkfifo -m 0600 "$runtime/solmeto.lock" ;;
        foreign-file)
            printf 'untouched\n' >"$runtime/solmeto.lock"
            chown "$FOREIGN_USER" "$runtime/solmeto.lock"
            ;;
    esac
    (cd "$REPO_ROOT" && exec env XDG_RUNTIME_DIR="$runtime" "$GAME_BIN") >>"$WORK/game.log" 2>&1 &
    first=$!
    LIVE[$first]=1
    first_win=$(find_window "$first") || { REASON="the game showed no window"; stop_process "$first"; return 1; }
    stop_process "$first"
    case $PLANTED in
        link) [[ $(cat "$target") == untouched ]] || { REASON="the link's target was written"; return 1; } ;;
        dangling-link) [[ ! -e $runtime/solmeto.lock ]] || { REASON="the link was followed: its target exists"; return 1; } ;;
        fifo) [[ -p $runtime/solmeto.lock ]] || { REASON="the FIFO was replaced"; return 1; } ;;
        foreign-file) [[ $(cat "$runtime/solmeto.lock") == untouched ]] || { REASON="the foreign file was written"; return 1; } ;;
    esac
}

# --- A second start under a window manager ----------------------------------------

# await_active is|isnt WIN: waits up to 2 s for the root's _NET_ACTIVE_WINDOW
# to become (or stop being) WIN; ACTIVE holds the last reading.
ACTIVE=""
await_active() {
    local tries
    for tries in $(seq 40); do
        ACTIVE=$(xprop -root _NET_ACTIVE_WINDOW 2>/dev/null | awk '{ print $NF }')
        if [[ $1 == is && $((ACTIVE)) -eq $2 ]] || [[ $1 == isnt && $((ACTIVE)) -ne $2 ]]; then
            return 0
        fi
        sleep 0.05
    done
    return 1
}

# Minimises the running copy, starts another, and expects the first window
# back at the front (the root's _NET_ACTIVE_WINDOW) while the second ends.
check_second_start_raises_first() {
    local first=$GAME_PID win=$WIN second output
    xdotool windowminimize "$win" 2>/dev/null || { REASON="xdotool windowminimize failed"; return 1; }
    await_active isnt "$win" || { REASON="the window stayed active after minimising"; return 1; }
    (cd "$REPO_ROOT" && exec "$GAME_BIN") >"$WORK/second.log" 2>&1 &
    second=$!
    LIVE[$second]=1
    wait_exit "$second" 3 || { REASON="the second copy still runs after 3 s"; stop_process "$second"; return 1; }
    output=$(cat "$WORK/second.log")
    [[ $EXIT_STATUS -eq 255 && $output == "$ALREADY_RUNNING" ]] ||
        { REASON="the second copy ended with status $EXIT_STATUS, saying '$output'"; return 1; }
    await_active is "$win" || { REASON="the active window is $ACTIVE, not the game's $win"; return 1; }
    process_gone "$first" && { REASON="the first copy ended"; return 1; }
    return 0
}

# --- The run --------------------------------------------------------------

e2e_start

run_check "no display: one line, status 255, within 1 s" check_no_display
run_check "a display that does not answer: one line, status 255, within 1 s" check_dead_display
run_check "a normal run prints nothing" check_normal_run_silent
run_check "a second copy is refused in every surrounding of XDG_RUNTIME_DIR" check_lock_surroundings
for PLANTED in link dangling-link fifo foreign-file; do
    if [[ $PLANTED == foreign-file && $(id -u) -ne 0 ]]; then
        echo "# (foreign file left out: needs root to hand a file to $FOREIGN_USER)"
        continue
    fi
    run_check "a planted $PLANTED at the lock's path is neither followed nor written" check_planted
done

openbox_checks() {
    run_check "under openbox a second start brings the minimised first window to the front, says '$ALREADY_RUNNING' and ends with 255" check_second_start_raises_first
}
with_openbox_copy openbox_checks

finish
