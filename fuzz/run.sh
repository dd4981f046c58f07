#!/usr/bin/env bash
# Builds every fuzz target (fuzz_* in fuzz/CMakeLists.txt) in build/fuzz and runs each for
# a bounded time on a copy of its seed corpus (fuzz/corpus/<name without fuzz_>/).
# Usage: fuzz/run.sh [seconds per target, default 60]. Fails on any finding.
set -euo pipefail

seconds="${1:-60}"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build/fuzz"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DQM_FUZZ=ON -DQM_TESTS=OFF >/dev/null
mapfile -t targets < <(grep -oE 'qm_add_fuzzer\(\s*fuzz_[A-Za-z0-9_]+' "$root/fuzz/CMakeLists.txt" \
  | grep -oE 'fuzz_[A-Za-z0-9_]+' | sort -u)
if [[ ${#targets[@]} -eq 0 ]]; then
  echo "no fuzz targets in fuzz/CMakeLists.txt" >&2
  exit 1
fi
cmake --build "$build" --target "${targets[@]}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
status=0
for exe in "$build"/fuzz/fuzz_*; do
  [[ -x "$exe" && -f "$exe" ]] || continue
  name="$(basename "$exe")"
  corpus="$work/${name#fuzz_}"
  mkdir -p "$corpus"
  seeds="$root/fuzz/corpus/${name#fuzz_}"
  if [[ -d "$seeds" ]]; then cp -R "$seeds/." "$corpus/"; fi
  echo "== $name for ${seconds}s"
  if ! (cd "$work" && "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
          -print_final_stats=1 "$corpus"); then
    echo "== $name: FAILED (crash, leak, timeout or failed check; see above)" >&2
    # Keep what libFuzzer wrote (crash-*, leak-*, timeout-*) where it can be found.
    mkdir -p "$build/findings"
    cp "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-* \
       "$build/findings/" 2>/dev/null || true
    status=1
  fi
done
exit "$status"
