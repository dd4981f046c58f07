#!/bin/sh
# A short run of keybench (a few keys of each kind, no idling), as a test:
#   bench/short_run.sh KEYBENCH QUILLMERE QUILLMERE-SAMPLES
# Exits 77 (skipped) when less is not installed.
set -eu
[ -x /usr/bin/less ] || { echo "less is not installed" >&2; exit 77; }
work=$(mktemp -d "${TMPDIR:-/tmp}/qm-keybench-test.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
"$3" "$work/samples" >/dev/null
"$1" --program "$2" --samples "$work/samples" --reps 3 --starts 1 --idle-s 0.2 2>&1
