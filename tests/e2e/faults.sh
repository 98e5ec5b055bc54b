#!/usr/bin/env bash
# The real binary on a bad day: no audio device, no Japanese face, no
# assets at all, and each of the ten asset files in turn replaced by a
# corrupt one. Each copy must open its window, go from the title into play
# on a click, keep running, draw what it still has, and end on Escape with
# status 0.
#
#   faults.sh SOLMETO_BINARY REPOSITORY_ROOT [XSHOT [XCLOSE [STANDIN_BMP]]]
#
# Prints "ok - NAME" or "not ok - NAME: REASON" per check and finally
# "N passed, M failed"; exits 1 when anything failed.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh" "$@"

readonly RUN_SECONDS=1.5   # how long each copy plays before it is checked
readonly ASSETS=(BG.bmp sakura.bmp bushi.bmp blur.bmp hana.bmp GAMEOVER.bmp
    tm2_hit000.wav tm2_put003.wav tm2_metalhit001.wav tm2_swing000.wav)

# Deterministic junk bytes.
junk() {
    awk -v n="$1" 'BEGIN { s = 12345; for (i = 0; i < n; i++) { s = (s * 1103515245 + 12345) % 2147483648; printf "%c", 32 + s % 90 } }'
}

# corrupt FILE HOW: one of the ways a file goes bad.
corrupt() {
    local file=$1 how=$2 size
    size=$(stat -c %s "$file")
    case $how in
        truncated) head -c $((size / 2)) "$file" >"$file.cut" && mv "$file.cut" "$file" ;;
        empty) : >"$file" ;;
        junk) junk 5000 >"$file" ;;
        huge-header)
            # A BMP whose header claims 100000 x 100000 pixels, or a WAV whose
            # data chunk claims 2 GB.
            if [[ $file == *.bmp ]]; then
                printf '\xa0\x86\x01\x00\xa0\x86\x01\x00' | dd of="$file" bs=1 seek=18 conv=notrunc status=none
            else
                head -c 44 "$file" >"$file.cut" && mv "$file.cut" "$file"
                printf '\x00\x00\x00\x80' | dd of="$file" bs=1 seek=40 conv=notrunc status=none
            fi
            ;;
        other-format)
            if [[ $file == *.bmp ]]; then
                cp "$(dirname "$file")/tm2_hit000.wav" "$file"
            else
                cp "$(dirname "$file")/hana.bmp" "$file"
            fi
            ;;
        folder) rm -f "$file" && mkdir "$file" ;;
    esac
}

# The way each asset is spoilt, in the order of ASSETS.
readonly HOWS=(truncated empty huge-header junk other-format folder
    huge-header junk other-format empty)

# still_playing: the copy runs, and its window shows nothing of the title
# screen: no text and no grey box.
still_playing() {
    process_gone "$GAME_PID" && { REASON="the game has ended"; return 1; }
    local title
    read_shot title count "$WHITE,$YELLOW,$GREY" || return 1
    [[ $title == 0 ]] || { REASON="$title white, yellow or grey pixels: still the title screen?"; return 1; }
}

# play_in DIR [EXPECT_PICTURE]: start in DIR, click into play, play a while,
# check, and end with Escape.
play_in() {
    local dir=$1 expect_picture=${2:-yes} lit
    release_inputs
    start_with_window "$dir" || return 1
    point_at 100 340 || { end_game "$GAME_PID" "$WIN"; return 1; }
    sleep 0.2
    xdotool mousedown 1 2>/dev/null && sleep 0.05 && xdotool mouseup 1 2>/dev/null
    sleep "$RUN_SECONDS"
    if ! poll "$PLAY_WAIT" still_playing; then
        end_game "$GAME_PID" "$WIN"
        return 1
    fi
    if [[ $expect_picture == yes ]]; then
        read_shot lit count-nonblack || { end_game "$GAME_PID" "$WIN"; return 1; }
        [[ $lit -gt 0 ]] || { REASON="the window is all black"; end_game "$GAME_PID" "$WIN"; return 1; }
    fi
    send_escape "$WIN" || true
    local ended=0
    expect_exit "$GAME_PID" 0 "Escape" || ended=1
    # A key whose release went astray with the window would end the next copy.
    release_inputs
    return $ended
}

# fresh_data NAME: WORK/NAME/DATA with stand-in pictures and the
# repository's sounds; prints WORK/NAME.
fresh_data() {
    local dir="$WORK/$1" wav
    rm -rf "$dir"
    mkdir -p "$dir/DATA"
    "$STANDIN_BMP" "$dir/DATA/BG.bmp" 640 480 102840 &&
        "$STANDIN_BMP" "$dir/DATA/sakura.bmp" 240 360 D07090 &&
        "$STANDIN_BMP" "$dir/DATA/bushi.bmp" 556 1080 "$BODY" "$AT_REST" "$SWINGING" &&
        "$STANDIN_BMP" "$dir/DATA/blur.bmp" 200 120 E0C0F0 &&
        "$STANDIN_BMP" --columns "$dir/DATA/hana.bmp" 120 24 \
            "$PETAL" "$HALF" "$UNUSED" "$DECOY" "$DECOY_CUT" &&
        "$STANDIN_BMP" "$dir/DATA/GAMEOVER.bmp" 600 160 A02020 602020 ||
        return 1
    for wav in tm2_hit000 tm2_put003 tm2_metalhit001 tm2_swing000; do
        cp "$REPO_ROOT/DATA/$wav.wav" "$dir/DATA/" || return 1
    done
    echo "$dir"
}

check_no_audio_device() {
    local dir
    dir=$(fresh_data no-audio) || { REASON="no stand-in DATA/"; return 1; }
    SDL_AUDIODRIVER=no-such-driver play_in "$dir"
}

check_no_japanese_face() {
    local dir
    dir=$(fresh_data no-face) || { REASON="no stand-in DATA/"; return 1; }
    FONTCONFIG_FILE="$REPO_ROOT/tests/no_fonts.conf" play_in "$dir"
}

check_no_assets() {
    mkdir -p "$WORK/no-assets"
    play_in "$WORK/no-assets" no
}

check_corrupt() {
    local asset=$1 how=$2 dir
    dir=$(fresh_data "corrupt-$asset") || { REASON="no stand-in DATA/"; return 1; }
    corrupt "$dir/DATA/$asset" "$how"
    play_in "$dir"
}

e2e_start
release_inputs

if [[ ! -f $REPO_ROOT/DATA/tm2_hit000.wav ]]; then
    fail "the repository's sounds are there to spoil" "no $REPO_ROOT/DATA/tm2_hit000.wav"
    finish
    exit 1
fi
run_check "no audio device: the game plays on, silent" check_no_audio_device
run_check "no Japanese face: the game plays on without texts" check_no_japanese_face
run_check "every asset missing: the game plays on, on black" check_no_assets
for i in "${!ASSETS[@]}"; do
    run_check "${ASSETS[$i]} ${HOWS[$i]}: the game plays on" check_corrupt "${ASSETS[$i]}" "${HOWS[$i]}"
done

finish
