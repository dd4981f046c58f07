#!/usr/bin/env bash
# Checks the order of the layers over the #include lines of src/: each folder includes only
# the folders below it, the host interface and the terminal stay out of the program's own
# layers, only src/terminal/ and src/sound/ use termios.h and sys/ioctl.h, each library
# links every layer it includes, and no shipped library links the headless host. Prints
# each wrong-way include and fails when there is one.
#   scripts/check_layers.sh [ROOT]    ROOT holds src/ (default: this checkout)
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
src="$root/src"

# What each folder may include, lowest layer first. The narration reads only the PC's text
# memory. The hosts sit beside app: the terminal host knows only the PC it drives, what its
# screen says and the sound it plays; the web folder holds its host and the page's main.
# Sound sits beside the hosts, on the platform alone.
declare -A allowed=(
  [platform]="platform"
  [narration]="platform narration"
  [console]="platform console"
  [catalogue]="platform console catalogue"
  [reader]="platform console catalogue reader"
  [finder]="platform console catalogue reader finder"
  [app]="platform console catalogue reader finder app"
  [sound]="platform sound"
  [terminal]="platform narration sound terminal"
  [web]="platform narration console catalogue reader finder app web"
  [headless]="platform headless"
)
# The host for tests, tools and fuzzing: no library of the shipped program links it.
test_only="headless"
# The program's main picks a host and so may include it.
main_extra="terminal"
# The host interface, which the program's layers never see (the headless host is no layer
# they may include at all).
host_headers="platform/host.h"
program_layers="console catalogue reader finder app narration"

failures=0
fail() {
  echo "layers: $1" >&2
  failures=$((failures + 1))
}

contains() {  # contains WORD LIST...
  local word=$1
  shift
  for w in "$@"; do [ "$w" = "$word" ] && return 0; done
  return 1
}

declare -A included  # "layer other" -> 1 when a file of layer includes a header of other

for dir in "$src"/*/; do
  layer=$(basename "$dir")
  if [ -z "${allowed[$layer]+set}" ]; then
    fail "src/$layer/ is not a known layer (add it to the table in scripts/check_layers.sh)"
    continue
  fi
  while IFS= read -r -d '' file; do
    rel=${file#"$root"/}
    name=$(basename "$file")
    read -r -a may <<<"${allowed[$layer]}"
    if [ "$layer" = app ] && [ "$name" = main.cpp ]; then may+=($main_extra); fi
    while IFS= read -r line; do
      [ -n "$line" ] || continue
      number=${line%%:*}
      text=${line#*:}
      if [[ $text =~ \#[[:space:]]*include[[:space:]]*\<(termios\.h|sys/ioctl\.h)\> ]]; then
        [ "$layer" = terminal ] || [ "$layer" = sound ] ||
          fail "$rel:$number: ${BASH_REMATCH[1]} belongs to src/terminal/ and src/sound/ only"
        continue
      fi
      [[ $text =~ \#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]] || continue
      header=${BASH_REMATCH[1]}
      if [[ $header != */* ]]; then
        other=$layer  # beside the file itself
      else
        other=${header%%/*}
      fi
      if ! contains "$other" "${may[@]}"; then
        fail "$rel:$number: includes \"$header\": src/$layer/ may include only ${may[*]}"
        continue
      fi
      if contains "$layer" $program_layers && contains "$header" $host_headers &&
        ! { [ "$layer" = app ] && [ "$name" = main.cpp ]; }; then
        fail "$rel:$number: includes \"$header\": the host is reached only through the machine"
        continue
      fi
      [ "$other" != "$layer" ] && included["$layer $other"]=1
    done < <(grep -n '^[[:space:]]*#[[:space:]]*include' "$file" || true)
  done < <(find "$dir" -type f \( -name '*.h' -o -name '*.cpp' \) -print0)
done

# Each library links what it includes: the layers its CMakeLists.txt links, directly or
# through the libraries it links, cover every layer its files include.
links_of() {  # the qm_ libraries that src/LAYER/CMakeLists.txt links
  local cmake="$src/$1/CMakeLists.txt"
  [ -f "$cmake" ] || return 0
  tr '\n' ' ' <"$cmake" | grep -o "target_link_libraries([^)]*)" |
    grep -o "qm_[a-z]*" | grep -v -e qm_options -e "^qm_$1\$" || true
}
reachable() {  # every layer reached from LAYER through its links
  local -A seen=()
  local todo=("$1") next lib
  while [ "${#todo[@]}" -gt 0 ]; do
    next=${todo[0]}
    todo=("${todo[@]:1}")
    for lib in $(links_of "$next"); do
      lib=${lib#qm_}
      if [ -z "${seen[$lib]+set}" ]; then
        seen[$lib]=1
        todo+=("$lib")
      fi
    done
  done
  echo "${!seen[@]}"
}
for layer in "${!allowed[@]}"; do
  for lib in $(links_of "$layer"); do
    contains "${lib#qm_}" $test_only &&
      fail "src/$layer/CMakeLists.txt links $lib, which only tests, tools and fuzzing link"
  done
done
for pair in "${!included[@]}"; do
  layer=${pair% *}
  other=${pair#* }
  [ "$layer" = web ] && continue  # the web build links through its own toolchain file
  # shellcheck disable=SC2046
  contains "$other" $(reachable "$layer") ||
    fail "src/$layer/ includes src/$other/ but its library does not link qm_$other"
done

if [ "$failures" -gt 0 ]; then
  echo "layers: $failures include(s) against the order of the layers (see docs/layers.md)" >&2
  exit 1
fi
echo "layers: every include follows the order of the layers"
