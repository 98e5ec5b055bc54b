#!/usr/bin/env bash
# The browser build's tests and figures, over a built site:
#   bash tests/web/run.sh test  BUILD_DIR [chromium|firefox]
#                                           the site end to end (site.test.js)
#   bash tests/web/run.sh bench BUILD_DIR   the figures (bench.js), in Chromium
# puppeteer-core comes from the npm registry at the version of the committed
# package-lock.json, installed once into BUILD_DIR/web-tests. The browsers
# are Debian's chromium and firefox-esr, from PATH unless CHROMIUM or
# FIREFOX names them.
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
    test)
        export SOLMETO_BROWSER=${3:-chromium}
        exec node --test "$here/site.test.js"
        ;;
    bench) exec node "$here/bench.js" "$build" ;;
    *)
        echo "usage: run.sh test|bench BUILD_DIR" >&2
        exit 2
        ;;
esac
