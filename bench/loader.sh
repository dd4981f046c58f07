#!/bin/sh
# Loader benchmark: generates a large issue-like file (70-character CR LF lines) and a
# small one of 3,000 lines, then times the reader's line skipping beside `wc -l` on the
# same file, and the slowest article load of the catalogue.
#
#   bench/loader.sh [SIZE_MB]        default 1024 (1 GiB)
#
# BUILD_DIR (default build/release) holds a Release build; loader_bench is built there
# when missing. LOADER_BENCH names a loader_bench binary to use instead. TMPDIR chooses where the files go (default /tmp); they are removed after.
set -eu

size_mb=${1:-1024}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build/release}
bench=${LOADER_BENCH:-$build/bench/loader_bench}

if [ ! -x "$bench" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQM_TESTS=OFF >/dev/null
    cmake --build "$build" --target loader_bench >/dev/null
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/qm-loader-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

line=$(printf '%070d' 0 | tr 0 x)
# `yes` ends each of its lines with LF; an argument ending in CR makes them CR LF.
yes "$line$(printf '\r')" | head -c $((size_mb * 1024 * 1024 / 72 * 72)) >"$work/BIG.TXT"
yes "$line$(printf '\r')" | head -n 3000 >"$work/QLM-12.TXT"

echo "loader benchmark ($(uname -m), $(nproc) CPUs)"
"$bench" skip "$work/BIG.TXT"
"$bench" article "$work/QLM-12.TXT"
