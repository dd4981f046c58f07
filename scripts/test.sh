#!/usr/bin/env bash
# Builds and runs every test: the formatting check, the fuzz targets (for
# QM_FUZZ_SECONDS seconds each; 60 in CI, skipped when 0), the run build of scripts/run.sh
# with the test packages hidden, the web edition's tests in headless Chromium, the build
# with clang and libc++ and its unit tests, the test suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, and the optimised build's test suite.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
"$root/scripts/deps.sh" test

default_fuzz=0
[ "${CI:-}" = "true" ] && default_fuzz=60
fuzz_seconds=${QM_FUZZ_SECONDS:-$default_fuzz}

echo "== formatting"
files=$(git ls-files '*.cpp' '*.h' 2>/dev/null || find src tests tools bench fuzz -name '*.cpp' -o -name '*.h')
if ! clang-format --dry-run --Werror $files; then
  echo "clang-format: the files above need formatting (clang-format -i)" >&2
  exit 1
fi

if [ "$fuzz_seconds" -gt 0 ] && [ -x fuzz/run.sh ]; then
  echo "== fuzzing, ${fuzz_seconds}s a target"
  fuzz/run.sh "$fuzz_seconds"
fi

echo "== the run build, without the test packages"
"$root/scripts/run_build_check.sh"

echo "== the web edition in headless Chromium"
scripts/web.sh test

# clang with libc++, the standard library of macOS's toolchain: every target built
# warning-free, and the unit tests run (those on a pseudo-terminal run in the suites below).
echo "== clang and libc++: the whole build, and the unit tests"
cmake --preset libcxx >/dev/null
cmake --build --preset libcxx
ctest --preset libcxx -j "$(nproc)"

# The native suites last, so that the run ends with the test runner's summary.
echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize
ctest --preset sanitize -j "$(nproc)"

echo "== tests of the optimised build"
cmake --preset release >/dev/null
cmake --build --preset release
ctest --preset release -j "$(nproc)"
