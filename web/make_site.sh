#!/usr/bin/env bash
# Makes the site from the page and the linked game, and the site as one zip
# beside it, both the same to the byte on every build of one commit:
#   bash web/make_site.sh SOURCE_DIR BUILD_DIR GAME_DIR FACE_DIR
# leaves BUILD_DIR/site/ (index.html, page.js, page.css, the service worker
# sw.js, the web app manifest, the icons, solmeto.js, solmeto.wasm,
# solmeto.data, the licences, and a gzip copy of each file a server may
# send compressed) and BUILD_DIR/solmeto-web.zip (the same files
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
cp "$source_dir/web/index.html" "$source_dir/web/page.js" "$source_dir/web/page.css" \
    "$source_dir/web/sw.js" "$source_dir/web/manifest.webmanifest" "$site/"
cp "$game_dir/solmeto.wasm" "$game_dir/solmeto.data" "$site/"
# The data package's id, which the linker draws at random and only a page
# that keeps the package in IndexedDB reads, is named after its contents.
data_id=$(sha256sum "$game_dir/solmeto.data" | cut -c1-32)
sed 's/"package_uuid":"[^"]*"/"package_uuid":"'"$data_id"'"/' "$game_dir/solmeto.js" >"$site/solmeto.js"
# The page learns each of the game's files' size and SHA-256 digest, and
# index.html the game script's, for its preload. The page's own files carry
# none: a browser refuses a checked script opened from a file, and the page
# must run there to say that the site must be served.
python3 - "$site" <<'DIGESTS'
import base64, hashlib, json, os, sys
site = sys.argv[1]
def digest(name):
    with open(os.path.join(site, name), 'rb') as file:
        return base64.b64encode(hashlib.sha256(file.read()).digest()).decode()
files = {name: {'bytes': os.path.getsize(os.path.join(site, name)), 'sha256': digest(name)}
         for name in ('solmeto.data', 'solmeto.wasm', 'solmeto.js')}
def rewrite(name, old, new):
    path = os.path.join(site, name)
    with open(path, encoding='utf-8') as file:
        text = file.read()
    assert old in text, old + ' is not in ' + name
    with open(path, 'w', encoding='utf-8') as file:
        file.write(text.replace(old, new))
rewrite('page.js', "{/* the site's files */}", json.dumps(files, sort_keys=True))
rewrite('index.html', 'sha256-SOLMETO_JS', 'sha256-' + files['solmeto.js']['sha256'])
DIGESTS
cp "$source_dir/packaging/icons/32x32.png" "$site/icon.png"
cp "$source_dir/packaging/icons/256x256.png" "$site/icon-256.png"
cp "$source_dir/packaging/icons/scalable.svg" "$site/icon.svg"
# The service worker keeps every file a page loads, each with its digest,
# under a build named after them all.
python3 - "$site" <<'WORKER'
import base64, hashlib, json, os, sys
site = sys.argv[1]
names = ('index.html', 'page.css', 'page.js', 'manifest.webmanifest', 'icon.png', 'icon-256.png', 'icon.svg',
         'solmeto.js', 'solmeto.wasm', 'solmeto.data')
files = {}
for name in names:
    with open(os.path.join(site, name), 'rb') as file:
        files[name] = base64.b64encode(hashlib.sha256(file.read()).digest()).decode()
table = json.dumps(files, sort_keys=True)
build = hashlib.sha256(table.encode()).hexdigest()[:16]
path = os.path.join(site, 'sw.js')
with open(path, encoding='utf-8') as file:
    text = file.read()
for old, new in (("{/* the site's files */}", table), ("'/* the build */'", "'" + build + "'")):
    assert old in text, old + ' is not in sw.js'
    text = text.replace(old, new)
with open(path, 'w', encoding='utf-8') as file:
    file.write(text)
WORKER
cp "$source_dir/LICENSE" "$site/LICENSE.txt"
cp "$face_dir/KleeOne-OFL.txt" "$site/"
files=(index.html page.css page.js sw.js manifest.webmanifest icon.png icon-256.png icon.svg
    solmeto.js solmeto.wasm solmeto.data LICENSE.txt KleeOne-OFL.txt)
for file in index.html page.css page.js sw.js manifest.webmanifest icon.svg solmeto.js solmeto.wasm solmeto.data; do
    gzip -9 -n -c "$site/$file" >"$site/$file.gz"
done
find "$site" -type f -exec touch -h -d "@$epoch" {} +
(cd "$site" && TZ=UTC zip -q -X -D "$zip_file" "${files[@]}")
touch -d "@$epoch" "$zip_file"
