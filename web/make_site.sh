#!/usr/bin/env bash
# Makes the site from the page and the linked game, and the site as one zip
# beside it, both the same to the byte on every build of one commit:
#   bash web/make_site.sh SOURCE_DIR BUILD_DIR GAME_DIR FACE_DIR
# leaves BUILD_DIR/site/ (index.html, page.js, page.css, icon.png, solmeto.js,
# solmeto.wasm, solmeto.data, the licences, and a gzip copy of each file a
# server may send compressed) and BUILD_DIR/solmeto-web.zip (the same files
# uncompressed, index.html at the top, as a browser-game host takes them).
set -euo pipefail
source_dir=$1
build_dir=$2
game_dir=$3
face_dir=$4
site=$build_dir/site
zip_file=$build_dir/solmeto-web.zip

# Every file is stamped with the last commit's time, or the newest
# changelog entry's outside a git checkout.
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$source_dir" log -1 --format=%ct 2>/dev/null || true)}
if [ -z "$epoch" ]; then
    epoch=$(date -d "$(sed -n 's/^ -- .*>  //p' "$source_dir/packaging/changelog" | head -n1)" +%s)
fi

rm -rf "$site" "$zip_file"
mkdir -p "$site"
cp "$source_dir/web/index.html" "$source_dir/web/page.js" "$source_dir/web/page.css" "$site/"
cp "$game_dir/solmeto.wasm" "$game_dir/solmeto.data" "$site/"
# The data package's id, which the linker draws at random and only a page
# that keeps the package in IndexedDB reads, is named after its contents.
data_id=$(sha256sum "$game_dir/solmeto.data" | cut -c1-32)
sed 's/"package_uuid":"[^"]*"/"package_uuid":"'"$data_id"'"/' "$game_dir/solmeto.js" >"$site/solmeto.js"
cp "$source_dir/packaging/icons/32x32.png" "$site/icon.png"
cp "$source_dir/LICENSE" "$site/LICENSE.txt"
cp "$face_dir/KleeOne-OFL.txt" "$site/"
files=(index.html page.css page.js icon.png solmeto.js solmeto.wasm solmeto.data LICENSE.txt KleeOne-OFL.txt)
for file in index.html page.css page.js solmeto.js solmeto.wasm solmeto.data; do
    gzip -9 -n -c "$site/$file" >"$site/$file.gz"
done
find "$site" -type f -exec touch -h -d "@$epoch" {} +
(cd "$site" && TZ=UTC zip -q -X -D "$zip_file" "${files[@]}")
touch -d "@$epoch" "$zip_file"
