#!/usr/bin/env bash
# The release zip built again, in a build folder of its own, from the same
# sources and the same library prefix: the same bytes as the build's own.
#   release_twice.sh REPOSITORY PREFIX ZIP
set -euo pipefail
root=$1
prefix=$2
zip=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/solmeto-release.XXXXXX")
trap 'rm -rf "$work"' EXIT
cmake -S "$root" --preset windows -B "$work/build" -DSOLMETO_WINDOWS_PREFIX="$prefix" -DBUILD_TESTING=OFF >/dev/null
cmake --build "$work/build" -j "$(nproc)" --target release_zip >/dev/null
again=$work/build/$(basename "$zip")
sha256sum "$zip" "$again"
cmp "$zip" "$again"
echo "the release zip is the same bytes from a second build"
