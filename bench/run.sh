#!/bin/sh
# Key-to-screen benchmark: the reader beside less on a pseudo-terminal of 80x25.
#
#   bench/run.sh [--idle] [keybench options, e.g. --reps 50]
#
# Builds the optimised tree (build/release, `cmake --preset release`), writes the sample
# issues to a temporary directory, runs keybench and puts its tables and the machine it ran
# on into BENCHMARKS.md, between the keybench markers. With --idle it only compares the
# CPU used in 5 s of idling, at the magazine menu and in less on a file, and prints it;
# BENCHMARKS.md is left alone.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

idle=no
if [ "${1:-}" = "--idle" ]; then
    idle=yes
    shift
fi

if [ ! -x /usr/bin/less ]; then
    if [ "$(id -u)" = 0 ]; then
        apt-get install -y less >/dev/null
    else
        echo "bench/run.sh: less is missing; run: sudo apt-get install less" >&2
        exit 1
    fi
fi

cmake --preset release >/dev/null
cmake --build --preset release --target quillmere quillmere-samples keybench >/dev/null

build=$root/build/release
work=$(mktemp -d "${TMPDIR:-/tmp}/qm-keybench.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
"$build/tools/quillmere-samples" "$work/samples" >/dev/null

if [ "$idle" = yes ]; then
    exec "$build/bench/keybench" --program "$build/src/app/quillmere" --samples "$work/samples" \
        --only idle "$@"
fi

"$build/bench/keybench" --program "$build/src/app/quillmere" --samples "$work/samples" \
    --markdown "$work/figures.md" "$@"

compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
{
    echo "Measured $(date -u '+%Y-%m-%d %H:%M UTC') by \`bench/run.sh\` on:"
    echo
    echo "| | |"
    echo "|---|---|"
    echo "| CPUs (nproc) | $(nproc) |"
    echo "| CPU | $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1) |"
    echo "| kernel | $(uname -sr) |"
    echo "| compiler | $("${compiler:-c++}" --version | head -n 1), RelWithDebInfo (-O2 -g) |"
    echo "| less | $(/usr/bin/less --version | head -n 1) |"
    echo "| libvterm | $(pkg-config --modversion vterm 2>/dev/null || echo unknown) |"
    echo "| load average at the start | $(cut -d' ' -f1-3 /proc/loadavg) |"
    echo
    cat "$work/figures.md"
} >"$work/section.md"

target=$root/BENCHMARKS.md
begin='<!-- keybench:begin -->'
end='<!-- keybench:end -->'
if [ -f "$target" ] && grep -q "^$begin" "$target" && grep -q "^$end" "$target"; then
    awk -v begin="$begin" -v end="$end" -v section="$work/section.md" '
        $0 == begin { print; while ((getline line < section) > 0) print line; skip = 1; next }
        $0 == end { skip = 0 }
        !skip { print }
    ' "$target" >"$work/BENCHMARKS.md"
else
    { [ -f "$target" ] && cat "$target" && echo; echo "$begin"; cat "$work/section.md"; echo "$end"; } \
        >"$work/BENCHMARKS.md"
fi
cp "$work/BENCHMARKS.md" "$target"
echo "bench/run.sh: figures written to BENCHMARKS.md"
