#!/usr/bin/env bash
# Fetches Debian 12's source packages of the libraries the Linux build links
# (SDL2, SDL2_mixer, SDL2_ttf, FreeType), checks every file against the sums
# in sources.sha256 and unpacks each, Debian's patches applied, under DEST:
#   bash tools/deps/fetch_sources.sh DEST
# The files are kept in the cache folder and fetched only when missing or
# wrong. apt-get reads a private sources list made from the mirrors of this
# machine's own apt configuration, so that configuration stays untouched.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dest=${1:?usage: fetch_sources.sh DEST}
cache=${SOLMETO_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/solmeto}/debian-sources
mkdir -p "$cache" "$dest"

packages=(libsdl2=2.26.5+dfsg-1 libsdl2-mixer=2.6.2+dfsg-2 libsdl2-ttf=2.20.1+dfsg-2
    freetype=2.12.1+dfsg-5+deb12u4)

sums_hold() {
    (cd "$cache" && sha256sum --quiet --strict -c "$here/sources.sha256" >/dev/null 2>&1)
}

# The archive's mirrors, as this machine's apt is set up: deb822 .sources
# files and the one-line sources.list alike.
mirror_lines() {
    local file uris suites
    for file in /etc/apt/sources.list.d/*.sources; do
        [ -f "$file" ] || continue
        uris=$(sed -n 's/^URIs:[[:space:]]*//p' "$file" | head -n1)
        suites=$(sed -n 's/^Suites:[[:space:]]*//p' "$file" | head -n1)
        for suite in $suites; do
            for uri in $uris; do echo "deb-src $uri $suite main"; done
        done
    done
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$file" ] || continue
        sed -n 's/^deb[[:space:]]\+\(\[[^]]*\][[:space:]]\+\)\?\([^[:space:]]\+\)[[:space:]]\+\([^[:space:]]\+\).*/deb-src \2 \3 main/p' "$file"
    done
}

if ! sums_hold; then
    apt_dir=$(mktemp -d)
    trap 'rm -rf "$apt_dir"' EXIT
    mirror_lines | sort -u >"$apt_dir/sources.list"
    mkdir -p "$apt_dir/lists/partial"
    opts=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o Dir::Etc::SourceParts=/dev/null
        -o "Dir::State::Lists=$apt_dir/lists" -o APT::Sandbox::User=root -qq)
    apt-get "${opts[@]}" update
    (cd "$cache" && apt-get "${opts[@]}" source --download-only "${packages[@]}" >/dev/null)
    if ! sums_hold; then
        echo "fetch_sources.sh: the fetched sources do not match tools/deps/sources.sha256" >&2
        (cd "$cache" && sha256sum -c "$here/sources.sha256" >&2) || true
        exit 1
    fi
fi

# Unpacked afresh each time, so a build never sees an earlier build's edits.
for dsc in "$cache"/*.dsc; do
    name=$(basename "$dsc" .dsc)
    name=${name%%_*}
    rm -rf "${dest:?}/$name"
    dpkg-source --no-check -x "$dsc" "$dest/$name" >/dev/null
done
rm -f "$dest"/*.tar.*  # the copies of the tarballs dpkg-source leaves beside
