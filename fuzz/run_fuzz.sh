#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer and runs each for a bounded
# time, then prints the executions run and the crashes found per target.
#   bash fuzz/run_fuzz.sh [SECONDS] [BUILD_DIR]
# SECONDS per target (default 60); BUILD_DIR defaults to /tmp/solmeto-fuzz.
# The corpora grow in BUILD_DIR/corpus/ from run to run; crashing inputs land
# in BUILD_DIR/artifacts/TARGET/ (slow ones too, but those are not counted as
# crashes). After a crash the target starts again on the same corpus until
# its time is used up. Exits 1 when anything crashed.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
build=${2:-/tmp/solmeto-fuzz}
case "$seconds" in
    '' | *[!0-9]*)
        echo "usage: bash fuzz/run_fuzz.sh [SECONDS] [BUILD_DIR]" >&2
        exit 2
        ;;
esac

mkdir -p "$build"
cmake -S fuzz -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$build/configure.log" 2>&1 ||
    { cat "$build/configure.log" >&2; exit 1; }
cmake --build "$build" -j "$(nproc)" >"$build/build.log" 2>&1 ||
    { cat "$build/build.log" >&2; exit 1; }

"$build/make_seeds" "$build/seeds"

# Per target: its seeds, the inputs that once crashed it (kept for the tests),
# and the most memory one allocation may take. A decoded picture takes at
# most 1 MiB in the fuzzing build, and a sound of the few kilobytes fuzzed
# here never comes near the limit: anything past it is a picture or a sound
# swelling.
declare -A seed_folder=([fuzz_image]=image [fuzz_sound]=sound)
declare -A fixture_suffix=([fuzz_image]=bmp [fuzz_sound]=wav)
declare -A malloc_limit=([fuzz_image]=64 [fuzz_sound]=64)

# The offscreen drivers; the SDL libraries are not instrumented, so their
# own allocations that live as long as the process are not leaks of ours.
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy SDL_RENDER_DRIVER=software
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

summary=()
failed=0
for target in fuzz_image fuzz_sound; do
    corpus="$build/corpus/$target"
    artifacts="$build/artifacts/$target"
    mkdir -p "$corpus" "$artifacts" "$build/logs"
    rm -f "$build/logs/$target".*.log
    fixtures=()
    for file in tests/fixtures/fuzz/*."${fixture_suffix[$target]}"; do
        [ -e "$file" ] && fixtures+=("$file")
    done
    regression="$build/regression/$target"
    rm -rf "$regression"
    mkdir -p "$regression"
    [ ${#fixtures[@]} -gt 0 ] && cp "${fixtures[@]}" "$regression/"

    executions=0
    crashes=0
    deadline=$((SECONDS + seconds))
    round=0
    while [ $SECONDS -lt "$deadline" ]; do
        round=$((round + 1))
        log="$build/logs/$target.$round.log"
        left=$((deadline - SECONDS))
        before=$(find "$artifacts" -type f ! -name 'slow-unit-*' | wc -l)
        status=0
        "$build/$target" -max_total_time="$left" -max_len=16384 -timeout=60 \
            -rss_limit_mb=4096 -malloc_limit_mb="${malloc_limit[$target]}" \
            -print_final_stats=1 -artifact_prefix="$artifacts/" \
            "$corpus" "$build/seeds/${seed_folder[$target]}" "$regression" \
            >"$log" 2>&1 || status=$?
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
        if [ -z "$runs" ]; then
            runs=$(grep -o '^#[0-9]*' "$log" | tail -n 1 | tr -d '#')
        fi
        executions=$((executions + ${runs:-0}))
        after=$(find "$artifacts" -type f ! -name 'slow-unit-*' | wc -l)
        if [ "$status" -ne 0 ] || [ "$after" -gt "$before" ]; then
            crashes=$((crashes + 1))
            echo "$target: crashed (round $round), see $log:" >&2
            grep -E 'ERROR|SUMMARY|check failed|Test unit written' "$log" | head -n 8 >&2 || true
            [ "$crashes" -ge 20 ] && break  # the same fault, over and over
        fi
    done
    # Inputs slower than 10 s are kept but are no crash: a picture of the
    # largest size takes its time to decode under the sanitizers.
    slow=$(find "$artifacts" -type f -name 'slow-unit-*' | wc -l)
    summary+=("$(printf '%-11s %12d executions  %3d crashes  %3d slow inputs  corpus %d files' \
        "$target" "$executions" "$crashes" "$slow" "$(find "$corpus" -type f | wc -l)")")
    [ "$crashes" -eq 0 ] || failed=1
done

echo "fuzzing, $seconds s per target:"
printf '  %s\n' "${summary[@]}"
[ "$failed" -eq 0 ] || echo "crashing inputs: $build/artifacts/" >&2
exit "$failed"
