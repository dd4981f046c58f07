#!/bin/sh
# Finder benchmark: the search of each sample issue in-process, and `quillmere --find` as a
# process, with the figures put into BENCHMARKS.md between the finder markers.
#
#   bench/finder.sh [--rounds N]      default 200 searches of each issue for each phrase
#
# Builds the optimised tree (build/release, `cmake --preset release`) first.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
cmake --preset release >/dev/null
cmake --build --preset release --target quillmere finder_bench >/dev/null
build=$root/build/release

work=$(mktemp -d "${TMPDIR:-/tmp}/qm-finderbench.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
status=0
"$build/bench/finder_bench" --program "$build/src/app/quillmere" --markdown "$work/figures.md" \
    "$@" || status=$?

compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
{
    echo "Measured $(date -u '+%Y-%m-%d %H:%M UTC') by \`bench/finder.sh\` on $(nproc) CPUs" \
        "($(uname -sr); $("${compiler:-c++}" --version | head -n 1), RelWithDebInfo), load" \
        "average $(cut -d' ' -f1-3 /proc/loadavg):"
    echo
    cat "$work/figures.md"
} >"$work/section.md"

target=$root/BENCHMARKS.md
begin='<!-- finderbench:begin -->'
end='<!-- finderbench:end -->'
if grep -q "^$begin" "$target" && grep -q "^$end" "$target"; then
    awk -v begin="$begin" -v end="$end" -v section="$work/section.md" '
        $0 == begin { print; while ((getline line < section) > 0) print line; skip = 1; next }
        $0 == end { skip = 0 }
        !skip { print }
    ' "$target" >"$work/BENCHMARKS.md"
    cp "$work/BENCHMARKS.md" "$target"
    echo "bench/finder.sh: figures written to BENCHMARKS.md"
fi
exit "$status"
