#!/usr/bin/env bash
# The layer check and the source file check themselves: each passes on the tree as it is,
# and on one copy of src/ with wrong-way changes planted it fails and names each of them.
#   layer_check_test.sh ROOT    ROOT is the checkout holding scripts/ and src/
set -euo pipefail
root=$1
check="$root/scripts/check_layers.sh"
sources="$root/scripts/check_sources.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$check" "$root" >/dev/null || { echo "FAIL: the tree as it is fails the layer check" >&2; exit 1; }
"$sources" "$root" >/dev/null || { echo "FAIL: the tree as it is fails the source check" >&2; exit 1; }

# Each change: the file changed, the line appended to it (or, for CMakeLists.txt, a sed
# expression applied to it), and what the check's failure must say of it (an extended
# regular expression).
changes=(
  "src/console/keys.cpp|#include \"app/program.h\"|src/console/keys.cpp:[0-9]+: includes \"app/program.h\""
  "src/platform/machine.cpp|#include \"console/keys.h\"|src/platform/machine.cpp:[0-9]+: includes \"console/keys.h\""
  "src/reader/pager.cpp|#include \"terminal/terminal_host.h\"|src/reader/pager.cpp:[0-9]+: includes \"terminal/terminal_host.h\""
  "src/reader/pager.cpp|#include \"finder/finder.h\"|src/reader/pager.cpp:[0-9]+: includes \"finder/finder.h\""
  "src/finder/finder.cpp|#include \"terminal/charset.h\"|src/finder/finder.cpp:[0-9]+: includes \"terminal/charset.h\""
  "src/finder/CMakeLists.txt|s/PUBLIC qm_reader/PUBLIC/|src/finder/ includes src/reader/ but its library does not link qm_reader"
  "src/reader/loaders.cpp|#include <termios.h>|src/reader/loaders.cpp:[0-9]+: termios.h belongs"
  "src/platform/dos_files.cpp|#include <sys/ioctl.h>|src/platform/dos_files.cpp:[0-9]+: sys/ioctl.h belongs"
  "src/console/text_console.cpp|#include \"platform/host.h\"|src/console/text_console.cpp:[0-9]+: .*through the machine"
  "src/catalogue/include/catalogue/issue_catalogue.h|#include \"headless/headless_host.h\"|src/catalogue/include/catalogue/issue_catalogue.h:[0-9]+: includes \"headless/"
  "src/app/title_screen.cpp|#include \"terminal/terminal_host.h\"|src/app/title_screen.cpp:[0-9]+: includes \"terminal/"
  "src/narration/narrator.cpp|#include \"console/keys.h\"|src/narration/narrator.cpp:[0-9]+: includes \"console/keys.h\""
  "src/narration/highlight.cpp|#include \"platform/host.h\"|src/narration/highlight.cpp:[0-9]+: .*through the machine"
  "src/terminal/terminal_caps.cpp|#include \"reader/pager.h\"|src/terminal/terminal_caps.cpp:[0-9]+: includes \"reader/pager.h\""
  "src/sound/sound.cpp|#include \"terminal/terminal_host.h\"|src/sound/sound.cpp:[0-9]+: includes \"terminal/"
  "src/terminal/CMakeLists.txt|s/ qm_sound//|src/terminal/ includes src/sound/ but its library does not link qm_sound"
  "src/reader/CMakeLists.txt|s/ qm_catalogue//|src/reader/ includes src/catalogue/ but its library does not link qm_catalogue"
  "src/app/CMakeLists.txt|s/PUBLIC qm_finder/PUBLIC qm_headless qm_finder/|src/app/CMakeLists.txt links qm_headless"
  "src/web/web_host.cpp|#include \"headless/headless_host.h\"|src/web/web_host.cpp:[0-9]+: includes \"headless/"
  "src/console/keys.cpp|1i #include <cstdint>|sources: src/console/keys.cpp: the first line"
  "src/reader/pager.cpp|\$r $work/padding|sources: src/reader/pager.cpp: [0-9]+ lines, over 700"
)
for _ in $(seq 700); do echo "// padding"; done >"$work/padding"
mkdir -p "$work/tree"
cp -r "$root/src" "$work/tree/src"
# The source check's changes go in after the layer check's, so that the appended includes
# keep their place at the end of the file.
for entry in "${changes[@]}"; do
  IFS='|' read -r file change _ <<<"$entry"
  if [[ $file == */CMakeLists.txt || $change == 1i* || $change == \$r* ]]; then
    sed -i "$change" "$work/tree/$file"
  else
    printf '%s\n' "$change" >>"$work/tree/$file"
  fi
done

failed=0
output=$("$check" "$work/tree" 2>&1 || true)
output+=$'\n'$("$sources" "$work/tree" 2>&1 || true)
for entry in "${changes[@]}"; do
  IFS='|' read -r file _ expect <<<"$entry"
  if grep -qE -- "$expect" <<<"$output"; then
    echo "ok: $file"
  else
    echo "FAIL: $file: the checks do not say /$expect/" >&2
    failed=1
  fi
done
[ "$failed" -eq 0 ] || { echo "what the checks said:" >&2; echo "$output" >&2; }
exit "$failed"
