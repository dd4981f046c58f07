#!/usr/bin/env bash
# Takes the README's screenshots: runs the reader on the sample issues in a real terminal
# (xterm on a virtual X display, 80x25, DejaVu Sans Mono, 24-bit colour), drives it to
# each of its four screens with typed keys and saves each as a PNG:
#   docs/screenshots/title.png          the title screen
#   docs/screenshots/magazine-menu.png  the magazine selection menu
#   docs/screenshots/article-menu.png   issue 11's article menu, the bar moved down
#   docs/screenshots/pager.png          an article of issue 11, one page in (More)
#
#   scripts/screenshots.sh [OUTPUT_DIR]
# QM_BUILD_DIR names a build tree that already holds both programs; without it the
# optimised build (build/release) is made first, as scripts/run.sh does.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out_dir=${1:-"$root/docs/screenshots"}

"$root/scripts/deps.sh" screenshots

if [ -n "${QM_BUILD_DIR:-}" ]; then
  build=$(cd "$QM_BUILD_DIR" && pwd)
else
  "$root/scripts/deps.sh" run
  cmake --preset release -S "$root" >/dev/null
  cmake --build "$root/build/release" --target quillmere quillmere-samples
  build="$root/build/release"
fi
reader="$build/src/app/quillmere"
writer="$build/tools/quillmere-samples"

work=$(mktemp -d)
xvfb_pid=""
xterm_pid=""
cleanup() {
  [ -n "$xterm_pid" ] && kill "$xterm_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

"$writer" "$work/samples" >/dev/null

# A display number that no other X server holds.
display=99
while [ -e "/tmp/.X$display-lock" ] || [ -e "/tmp/.X11-unix/X$display" ]; do
  display=$((display + 1))
done
Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
export DISPLAY=":$display"
for _ in $(seq 100); do
  xdpyinfo >/dev/null 2>&1 && break
  sleep 0.1
done
xdpyinfo >/dev/null 2>&1 || { echo "Xvfb did not start:" >&2; cat "$work/xvfb.log" >&2; exit 1; }

# xterm sets TERM from -tn and clears COLORTERM from the environment it passes on, so
# COLORTERM, which asks the reader for the exact PC palette, is set inside it.
(cd "$work/samples" && LC_ALL=C.UTF-8 exec xterm \
   -class QuillmereShot -title quillmere -u8 -tn xterm-256color \
   -fa 'DejaVu Sans Mono' -fs 12 -geometry 80x25 -bg black -fg grey -b 0 +sb \
   -xrm 'XTerm*cursorBlink: false' -xrm 'XTerm*visualBell: false' \
   -e env COLORTERM=truecolor "$reader") &
xterm_pid=$!
window=$(xdotool search --sync --class QuillmereShot | head -n 1)
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool mousemove --window "$window" 5 5

settle() { sleep "${1:-1}"; }
press() { xdotool key --delay 150 "$@"; }
shoot() {
  xwd -silent -id "$window" | xwdtopnm 2>/dev/null | pnmtopng -compression 9 >"$out_dir/$1.png"
  echo "wrote $out_dir/$1.png"
}

mkdir -p "$out_dir"
settle 2
# The title picture's prompt cursor blinks, and it is the only thing there that changes:
# of a few shots over more than one blink, keep one where it is lit, the one with the
# fewest black pixels.
black_pixels() { pngtopnm "$1" | ppmhist -noheader | awk '$1 == 0 && $2 == 0 && $3 == 0 { print $5 }'; }
best=""
for i in 1 2 3 4 5; do
  shoot "title-$i" >/dev/null
  black=$(black_pixels "$out_dir/title-$i.png")
  if [ -z "$best" ] || [ "${black:-0}" -lt "$best" ]; then
    best=${black:-0}
    mv "$out_dir/title-$i.png" "$out_dir/title.png"
  else
    rm -f "$out_dir/title-$i.png"
  fi
  sleep 0.15
done
echo "wrote $out_dir/title.png"
press x                        # any key leaves the title screen
settle
shoot magazine-menu
press k                        # issue 11
settle
press Down Down Down           # the bar to article 4
settle
shoot article-menu
press Return                   # read it
settle
press Next                     # one page down: More
settle
shoot pager
press Escape                   # pager, article menu, magazine menu: the program ends
settle 0.5
press Escape
settle 0.5
press Escape
for _ in $(seq 50); do
  kill -0 "$xterm_pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$xterm_pid" 2>/dev/null; then
  echo "the reader did not end after Esc at the magazine menu" >&2
  exit 1
fi
xterm_pid=""
