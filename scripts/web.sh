#!/usr/bin/env bash
# The web edition.
#   scripts/web.sh build   writes the page into build/web/ (static files: index.html, .js,
#                          .wasm and the bundled sample issues)
#   scripts/web.sh         builds it and serves it on http://127.0.0.1:8000/ (PORT changes it)
#   scripts/web.sh test    builds it and runs its tests in headless Chromium
# Each installs what it needs: Debian packages through scripts/deps.sh, node modules from
# tests/web/package-lock.json.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
command=${1:-serve}
case "$command" in
  build|serve|test) ;;
  *) echo "usage: $0 [build|serve|test]" >&2; exit 2 ;;
esac

"$root/scripts/deps.sh" web
if [ "$command" = test ]; then
  "$root/scripts/deps.sh" web-test
  command -v npm >/dev/null || "$root/scripts/deps.sh" npm
fi
# Emscripten's optimizer needs acorn, which Debian keeps with its other Node.js modules.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

echo "== web: the sample issues"
cmake -S . -B build/web-tools -G Ninja -DCMAKE_BUILD_TYPE=Release -DQM_TESTS=OFF >/dev/null
cmake --build build/web-tools --target quillmere-samples
rm -rf build/web-samples
build/web-tools/tools/quillmere-samples build/web-samples >/dev/null

echo "== web: the page (Emscripten $(emcc --version | sed -n '1s/.* \([0-9][0-9.]*\).*/\1/p'))"
emcmake cmake -S . -B build/web-wasm -G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel -DQM_WERROR=ON \
  -DQM_TESTS=OFF -DQM_WEB_SAMPLES="$root/build/web-samples" -DQM_WEB_OUT="$root/build/web" \
  >/dev/null
cmake --build build/web-wasm
echo "The page is in build/web/"

node_modules() {
  if [ ! -d tests/web/node_modules/playwright-core ]; then
    (cd tests/web && npm ci --no-audit --no-fund)
  fi
}

case "$command" in
  serve) exec node tests/web/serve.js build/web ;;
  test)
    node_modules
    cd tests/web && exec node --test --test-concurrency=1 ./*.test.js
    ;;
esac
