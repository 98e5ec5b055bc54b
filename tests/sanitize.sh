#!/usr/bin/env bash
# Builds the game and its tests with AddressSanitizer and
# UndefinedBehaviorSanitizer in BUILD_DIR and runs every test there. Any
# finding fails the run: a bad access, undefined behaviour or a leak ends the
# process that made it with status 1, failing its test; and since the
# end-to-end scripts do not look at every copy of the game they start, any
# address or leak report written by any process fails the run as well.
#   bash tests/sanitize.sh [--build-only | --test-only] BUILD_DIR [CTEST_ARGS...]
# CTEST_ARGS go to ctest, e.g. -R sdl_layer to run some tests only;
# --build-only builds and runs nothing, --test-only runs what is built.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

steps=both
case "${1:-}" in
    --build-only) steps=build && shift ;;
    --test-only) steps=test && shift ;;
esac
if [ $# -lt 1 ]; then
    echo "usage: bash tests/sanitize.sh [--build-only | --test-only] BUILD_DIR [CTEST_ARGS...]" >&2
    exit 2
fi
build=$1
shift
case "$build" in
    /*) ;;
    *) build=$root/$build ;;
esac

sanitizers=address,undefined
flags="-fsanitize=$sanitizers -fno-sanitize-recover=all -fno-omit-frame-pointer"
if [ "$steps" != test ]; then
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug \
        -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
        -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=$sanitizers" \
        -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=$sanitizers"
    cmake --build "$build" -j "$(nproc)"
fi
[ "$steps" != build ] || exit 0

# Address and leak reports go to files of their own, one per process.
# (GCC's undefined-behaviour runtime, next to the address one, writes only to
# standard error; its findings end the process all the same.)
reports=$build/sanitizer-reports
rm -rf "$reports"
mkdir -p "$reports"
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=0:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:strict_string_checks=1:log_path=$reports/asan"
# Leaks inside the system's own libraries, never the game's, are listed there.
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

status=0
ctest --test-dir "$build" --output-on-failure "$@" || status=$?

found=$(find "$reports" -type f | sort)
if [ -n "$found" ]; then
    echo "sanitizer reports:" >&2
    for report in $found; do
        echo "--- $report" >&2
        cat "$report" >&2
    done
    status=1
fi
if [ "$status" -eq 0 ]; then
    echo "sanitized tests: green"
fi
exit "$status"
