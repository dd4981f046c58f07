#!/usr/bin/env bash
# The layer check and the source file check themselves: each passes on the tree as it is,
# and on a copy of src/ with one wrong-way change planted it fails and names the file at
# fault.
#   layer_check_test.sh ROOT    ROOT is the checkout holding scripts/ and src/
set -euo pipefail
root=$1
check="$root/scripts/check_layers.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$check" "$root" >/dev/null || { echo "FAIL: the tree as it is fails the check" >&2; exit 1; }

# Each case: a name, the file changed, the line appended to it (or, for CMakeLists.txt, a
# sed expression applied to it), and what the failure must name.
cases=(
  "console includes app|src/console/keys.cpp|#include \"app/program.h\"|src/console/keys.cpp"
  "platform includes console|src/platform/machine.cpp|#include \"console/keys.h\"|src/platform/machine.cpp"
  "reader includes the terminal|src/reader/pager.cpp|#include \"terminal/terminal_host.h\"|src/reader/pager.cpp"
  "reader uses termios|src/reader/pager.cpp|#include <termios.h>|termios.h"
  "platform uses ioctl|src/platform/dos_files.cpp|#include <sys/ioctl.h>|sys/ioctl.h"
  "console sees the host|src/console/text_console.cpp|#include \"platform/host.h\"|through the machine"
  "catalogue sees the headless host|src/catalogue/issue_catalogue.h|#include \"headless/headless_host.h\"|src/catalogue/issue_catalogue.h"
  "app beside main picks a host|src/app/title_screen.cpp|#include \"terminal/terminal_host.h\"|src/app/title_screen.cpp"
  "narration includes the console|src/narration/narrator.cpp|#include \"console/keys.h\"|src/narration/narrator.cpp"
  "narration sees the host|src/narration/highlight.cpp|#include \"platform/host.h\"|through the machine"
  "terminal includes the reader|src/terminal/terminal_caps.cpp|#include \"reader/pager.h\"|src/terminal/terminal_caps.cpp"
  "sound includes the terminal|src/sound/sound.cpp|#include \"terminal/terminal_host.h\"|src/sound/sound.cpp"
  "terminal stops linking sound|src/terminal/CMakeLists.txt|s/ qm_sound//|does not link qm_sound"
  "reader stops linking the catalogue|src/reader/CMakeLists.txt|s/ qm_catalogue//|does not link qm_catalogue"
  "app links the headless host|src/app/CMakeLists.txt|s/PUBLIC qm_reader/PUBLIC qm_headless qm_reader/|links qm_headless"
  "web includes the headless host|src/web/web_host.cpp|#include \"headless/headless_host.h\"|src/web/web_host.cpp"
)
failed=0
for entry in "${cases[@]}"; do
  IFS='|' read -r name file change expect <<<"$entry"
  rm -rf "$work/tree"
  mkdir -p "$work/tree"
  cp -r "$root/src" "$work/tree/src"
  if [[ $file == */CMakeLists.txt ]]; then
    sed -i "$change" "$work/tree/$file"
  else
    printf '%s\n' "$change" >>"$work/tree/$file"
  fi
  if output=$("$check" "$work/tree" 2>&1); then
    echo "FAIL: $name: the check passed" >&2
    failed=1
  elif ! grep -qF -- "$expect" <<<"$output"; then
    echo "FAIL: $name: the failure does not name '$expect':" >&2
    echo "$output" >&2
    failed=1
  else
    echo "ok: $name"
  fi
done
# The source file check: a file that does not open with its job, and one too long.
sources="$root/scripts/check_sources.sh"
"$sources" "$root" >/dev/null || { echo "FAIL: the tree as it is fails the source check" >&2; exit 1; }
source_cases=(
  "a file without its opening comment|src/console/keys.cpp|1i #include <cstdint>"
  "a file over 700 lines|src/reader/pager.cpp|\$r $work/padding"
)
for _ in $(seq 700); do echo "// padding"; done >"$work/padding"
for entry in "${source_cases[@]}"; do
  IFS='|' read -r name file change <<<"$entry"
  rm -rf "$work/tree"
  mkdir -p "$work/tree"
  cp -r "$root/src" "$work/tree/src"
  sed -i "$change" "$work/tree/$file"
  if output=$("$sources" "$work/tree" 2>&1); then
    echo "FAIL: $name: the source check passed" >&2
    failed=1
  elif ! grep -qF -- "$file" <<<"$output"; then
    echo "FAIL: $name: the failure does not name $file:" >&2
    echo "$output" >&2
    failed=1
  else
    echo "ok: $name"
  fi
done
exit "$failed"
