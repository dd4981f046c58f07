#!/usr/bin/env bash
# The web edition.
#   scripts/web.sh build   writes the page into build/web/: index.html and the files it loads
#                          (named by their content's hash: .js, .wasm, the bundled sample
#                          issues, the app's manifest and icons), sw.js, and quillmere.html,
#                          the whole page in one file that opens from disk
#   scripts/web.sh         builds it and serves it on http://127.0.0.1:8000/ (PORT changes it)
#   scripts/web.sh test    builds it and runs its tests in headless Chromium and Firefox ESR
#                          (QM_BROWSERS=chromium or firefox: one of them)
#   scripts/web.sh screenshot   builds it and takes docs/screenshots/web.png and the phone ones
#   scripts/web.sh bench   builds it and measures it in headless Chromium (bench/webbench.js;
#                          --write puts the figures into BENCHMARKS.md)
# Each installs what it needs: Debian packages through scripts/deps.sh, node modules (esbuild,
# the browser-driving library) from package-lock.json with npm ci.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
command=${1:-serve}
case "$command" in
  build|serve|test|bench|screenshot) ;;
  *) echo "usage: $0 [build|serve|test|screenshot|bench [--write]]" >&2; exit 2 ;;
esac

"$root/scripts/deps.sh" web
if [ "$command" != build ] && [ "$command" != serve ]; then
  "$root/scripts/deps.sh" web-test
  [ "$command" = test ] && "$root/scripts/deps.sh" test  # the headless host's screens
fi
command -v npm >/dev/null || "$root/scripts/deps.sh" npm
# The node modules, as the lockfile names them; again when it changes. The browsers are
# Debian's: puppeteer must not fetch one of its own.
if [ package-lock.json -nt node_modules/.package-lock.json ]; then
  PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund
fi
# Emscripten's optimizer needs acorn, which Debian keeps with its other Node.js modules.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

echo "== web: the sample issues"
tools=(quillmere-samples quillmere-title-frame quillmere-issue-names)
tests=OFF
if [ "$command" = test ]; then tools+=(qm_web_expected_screens quillmere); tests=ON; fi
cmake -S . -B build/web-tools -G Ninja -DCMAKE_BUILD_TYPE=Release -DQM_TESTS=$tests >/dev/null
cmake --build build/web-tools --target "${tools[@]}"
rm -rf build/web-samples
build/web-tools/tools/quillmere-samples build/web-samples >/dev/null
build/web-tools/tools/quillmere-issue-names >build/web-tools/quillmere-issues.js

echo "== web: the page (Emscripten $(emcc --version | sed -n '1s/.* \([0-9][0-9.]*\).*/\1/p'))"
emcmake cmake -S . -B build/web-wasm -G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel -DQM_WERROR=ON \
  -DQM_TESTS=OFF -DQM_WEB_ISSUE_NAMES="$root/build/web-tools/quillmere-issues.js" -DQM_WEB_OUT="$root/build/web-wasm/web-stage" \
  >/dev/null
cmake --build build/web-wasm
echo "== web: files named for caching, the app's icons, quillmere.html"
(cd build/web-samples && ../web-tools/tools/quillmere-title-frame .) >build/web-title.ppm
node tools/web_bundle.js build/web-wasm/web-stage build/web build/web-title.ppm build/web-samples
echo "The page is in build/web/ (build/web/quillmere.html: the whole page in one file)"

case "$command" in
  serve) exec node tests/web/serve.js build/web ;;
  test)
    cd tests/web && exec node --test --test-concurrency=1 ./*.test.js
    ;;
  screenshot)
    exec node tests/web/screenshot.js
    ;;
  bench)
    exec node bench/webbench.js "${@:2}"
    ;;
esac
