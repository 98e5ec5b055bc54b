#!/usr/bin/env bash
# The browser build's tests and figures, over a built site:
#   bash tests/web/run.sh test  BUILD_DIR   the site end to end (site.test.js)
#   bash tests/web/run.sh bench BUILD_DIR   the figures (bench.js)
# puppeteer-core comes from the npm registry at the version of the committed
# package-lock.json, installed once into BUILD_DIR/web-tests. Chromium is
# Debian's, from PATH unless CHROMIUM names it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
mode=${1:?usage: run.sh test|bench BUILD_DIR}
build=$(cd "${2:?usage: run.sh test|bench BUILD_DIR}" && pwd)

deps=$build/web-tests
if ! cmp -s "$here/package-lock.json" "$deps/package-lock.json" || [ ! -d "$deps/node_modules" ]; then
    rm -rf "$deps"
    mkdir -p "$deps"
    cp "$here/package.json" "$here/package-lock.json" "$deps/"
    (cd "$deps" && npm ci --no-audit --no-fund --ignore-scripts --loglevel=error)
fi
export NODE_PATH=$deps/node_modules
export SOLMETO_SITE=$build/site
case "$mode" in
    test) exec node --test "$here/site.test.js" ;;
    bench) exec node "$here/bench.js" "$build" ;;
    *)
        echo "usage: run.sh test|bench BUILD_DIR" >&2
        exit 2
        ;;
esac
