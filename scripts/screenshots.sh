#!/usr/bin/env bash
# Screenshots of the reader in real terminal emulators on a virtual X display (Xvfb): the
# sample issues, driven by typed keys.
#
#   scripts/screenshots.sh [OUTPUT_DIR]
#     The pictures of the README and docs/, in xterm (80x25, DejaVu Sans Mono):
#       title.png, magazine-menu.png, article-menu.png, pager.png   24-bit colour (COLORTERM)
#       article-menu-xterm.png     issue 11's article menu in a default xterm: TERM=xterm,
#                                  no COLORTERM
#       article-menu-no-color.png  the same with NO_COLOR=1
#     OUTPUT_DIR is docs/screenshots unless given.
#
#   scripts/screenshots.sh --road TERMINAL [OUTPUT_DIR]
#     The road of one request in TERMINAL (xterm, xfce4-terminal, urxvt, mlterm, kitty, st,
#     alacritty, konsole, or GNU screen or tmux with their defaults in a default xterm): the
#     title, then
#     Space, k, Down three times, Enter, PgDn and Esc three times, with a PNG of the screen
#     after each key (NN-what.png), and road.txt: the bytes the terminal sent for each key,
#     how long the reader took to answer each (from its input to its next output; after a
#     lone ESC, to the output after the question that tells Esc, CSI c), its exit
#     code, and what the terminal reports once the reader has ended: its colour 3 (OSC 4;3;?,
#     where it answers) and the keyboard protocol flags (CSI ? u on the main screen, then on
#     the alternate screen; a terminal without the protocol answers only the DA1 query after
#     them).
#     OUTPUT_DIR is build/screenshots/TERMINAL unless given. QM_ROAD_ENV holds words for
#     env(1) before the reader, e.g. "-u COLORTERM TERM=xterm"; QM_SHOT_LOGS names a folder
#     for script(1)'s raw logs of the run.
#
#   scripts/screenshots.sh --keys TERMINAL [OUTPUT_DIR]
#     The keys the reader reads (F1-F10 plain and with Shift, Ctrl, Alt; F7-F10 with Caps
#     Lock; Home, End, PgUp, PgDn plain and with Shift; Alt with the keypad's minus), typed
#     into TERMINAL one by one with a raw-mode logger in the reader's place that sets what
#     the reader sets (the alternate screen; the keyboard protocol's first flag where the
#     terminal answers CSI ? u). keys.txt: each key and the bytes the terminal sent for it,
#     "(nothing)" where it kept the key. OUTPUT_DIR is build/screenshots/TERMINAL-keys.
#     QM_KEYS holds other keys to type instead, as xdotool names them (ctrl+End; keys typed
#     one after the other joined by commas: Caps_Lock,F7,Caps_Lock).
#
# QM_BUILD_DIR names a build tree that already holds both programs; without it the
# optimised build (build/release) is made first, as scripts/run.sh does.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

road=""
keys_only=""
if [ "${1:-}" = "--keys" ]; then
  keys_only=yes
  set -- --road "${@:2}"
  [ -n "${3:-}" ] || set -- "$1" "${2:-}" "$root/build/screenshots/${2:-}-keys"
fi
if [ "${1:-}" = "--road" ]; then
  road=${2:?"usage: $0 --road xterm|xfce4-terminal|...|screen|tmux [OUTPUT_DIR]"}
  case "$road" in
    xterm | xfce4-terminal | urxvt | mlterm | kitty | st | alacritty | konsole | screen | tmux) ;;
    *) echo "$0: unknown terminal '$road' (xterm, xfce4-terminal, urxvt, mlterm, kitty, st," \
      "alacritty, konsole, screen or tmux)" >&2
      exit 2 ;;
  esac
  shift 2
  out_dir=${1:-"$root/build/screenshots/$road"}
else
  out_dir=${1:-"$root/docs/screenshots"}
fi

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
term_pid=""
stop_terminal() {
  if [ -n "$term_pid" ]; then
    kill "$term_pid" 2>/dev/null || true
    wait "$term_pid" 2>/dev/null || true
  fi
  term_pid=""
}
cleanup() {
  stop_terminal
  # screen keeps its session when its window closes, tmux its server.
  [ "$road" = screen ] && screen -S "quillmere-shot-$$" -X quit >/dev/null 2>&1
  [ "$road" = tmux ] && tmux -S "$work/tmux.sock" kill-server 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

"$writer" "$work/samples" >/dev/null
mkdir -p "$out_dir"

# Runs inside the terminal: the reader under script(1), which records what the terminal
# sends and what the reader writes, with timings; then the terminal is asked for its colour
# 3 (left as it was?) and its keyboard protocol flags on the main screen and on the
# alternate screen (each has its own), and the window stays open to be photographed.
cat >"$work/inner.sh" <<'EOF'
#!/usr/bin/env bash
log=$1
shift
cd "$QM_SAMPLES"
code=0
script -q -e -f -E never --log-in "$log.in" --log-out "$log.out" --log-timing "$log.timing" \
  --logging-format advanced -c "$(printf '%q ' "$@")" || code=$?
echo "$code" >"$log.exit"
stty raw -echo
printf '\033]4;3;?\007\033[?u\033[?1049h\033[?u\033[?1049l\033[c'
# Up to the DA1 answer (CSI ? ... c); colour 3's answer holds c's of its own.
reply=""
while IFS= read -r -s -d c -t 3 part; do
  reply+="${part}c"
  [[ $part =~ \[\?[0-9\;]*$ ]] && break
done
stty sane
printf '%q\n' "$reply" >"$log.query"
exec sleep 3600
EOF
chmod +x "$work/inner.sh"
export QM_SAMPLES="$work/samples"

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

# Starts TERMINAL on the reader, with `env ARGS...` before it (TERM, COLORTERM, NO_COLOR as
# the case wants), logging under $work/LOG, and finds its window.
#   start_terminal TERMINAL LOG ENV_ARGS...
window=""
start_terminal() {
  local kind=$1 log=$2
  shift 2
  local inner=("$work/inner.sh" "$work/$log" env "$@" "$reader")
  case "$kind" in
    xterm)
      LC_ALL=C.UTF-8 xterm -class QuillmereShot -title quillmere -u8 -tn xterm-256color \
        -fa 'DejaVu Sans Mono' -fs 12 -geometry 80x25 -bg black -fg grey -b 0 +sb \
        -xrm 'XTerm*cursorBlink: false' -xrm 'XTerm*visualBell: false' -e "${inner[@]}" &
      ;;
    screen | tmux)
      # In a default xterm (TERM=xterm), each with its defaults; tmux without its status
      # line, so that the pane is 80x25, and on a server of its own (its socket in $work).
      local inside
      if [ "$kind" = screen ]; then
        inside=(screen -c /dev/null -S "quillmere-shot-$$" "${inner[@]}")
      else
        echo 'set -g status off' >"$work/tmux.conf"
        inside=(tmux -S "$work/tmux.sock" -f "$work/tmux.conf" new-session
          "$(printf '%q ' "${inner[@]}")")
      fi
      LC_ALL=C.UTF-8 xterm -class QuillmereShot -title quillmere -u8 -tn xterm \
        -fa 'DejaVu Sans Mono' -fs 12 -geometry 80x25 -bg black -fg grey -b 0 +sb \
        -xrm 'XTerm*cursorBlink: false' -xrm 'XTerm*visualBell: false' -e "${inside[@]}" &
      ;;
    xfce4-terminal)
      # Its own configuration folder, so that its defaults hold.
      mkdir -p "$work/xdg"
      XDG_CONFIG_HOME="$work/xdg" LC_ALL=C.UTF-8 xfce4-terminal --disable-server \
        --title=quillmere --geometry 80x25 --font='DejaVu Sans Mono 12' --hide-menubar \
        --hide-toolbar --hide-scrollbar -x "${inner[@]}" >"$work/xfce4-terminal.log" 2>&1 &
      ;;
    urxvt)
      LC_ALL=C.UTF-8 urxvt -name QuillmereShot -title quillmere -fn 'xft:DejaVu Sans Mono:size=12' \
        -geometry 80x25 -bg black -fg grey -b 0 +sb -e "${inner[@]}" >"$work/urxvt.log" 2>&1 &
      ;;
    mlterm)
      LC_ALL=C.UTF-8 mlterm --title=quillmere --geometry=80x25 --fontsize=12 --sb=false \
        -e "${inner[@]}" >"$work/mlterm.log" 2>&1 &
      ;;
    kitty)
      # Software OpenGL: Xvfb has no graphics card.
      LIBGL_ALWAYS_SOFTWARE=1 LC_ALL=C.UTF-8 kitty --config NONE --class QuillmereShot \
        --title quillmere -o font_family='DejaVu Sans Mono' -o font_size=12 \
        -o initial_window_width=80c -o initial_window_height=25c \
        -o remember_window_size=no -o window_padding_width=0 -o cursor_blink_interval=0 \
        -o enable_audio_bell=no "${inner[@]}" >"$work/kitty.log" 2>&1 &
      ;;
    st)
      LC_ALL=C.UTF-8 st -c QuillmereShot -t quillmere -f 'DejaVu Sans Mono:size=12' -g 80x25 \
        -e "${inner[@]}" >"$work/st.log" 2>&1 &
      ;;
    alacritty)
      # Software OpenGL, and no configuration file but these settings.
      LIBGL_ALWAYS_SOFTWARE=1 LC_ALL=C.UTF-8 alacritty --config-file /dev/null \
        --class QuillmereShot -t quillmere -o window.dimensions.columns=80 \
        -o window.dimensions.lines=25 -o "font.normal.family='DejaVu Sans Mono'" \
        -o font.size=12 -o cursor.style.blinking=Never -e "${inner[@]}" \
        >"$work/alacritty.log" 2>&1 &
      ;;
    konsole)
      # Its own configuration folder, so that its defaults hold; it names its window itself.
      mkdir -p "$work/xdg"
      XDG_CONFIG_HOME="$work/xdg" QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 konsole --nofork \
        --hide-menubar --hide-tabbar -p TerminalColumns=80 -p TerminalRows=25 \
        -p 'Font=DejaVu Sans Mono,12' -p BlinkingCursorEnabled=false -p ScrollBarPosition=2 \
        -e "${inner[@]}" >"$work/konsole.log" 2>&1 &
      ;;
  esac
  term_pid=$!
  window=""
  for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --name '^quillmere$' 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] || window=$(xdotool search --onlyvisible --pid "$term_pid" 2>/dev/null |
      head -n 1 || true)
    [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || { echo "$kind did not open a window" >&2; exit 1; }
  xdotool windowfocus --sync "$window" 2>/dev/null || xdotool mousemove --window "$window" 5 5
}

settle() { sleep "${1:-1}"; }
press() { xdotool key --delay 150 "$@"; }
shoot() {
  xwd -silent -id "$window" | xwdtopnm 2>/dev/null | pnmtopng -compression 9 >"$out_dir/$1.png"
  echo "wrote $out_dir/$1.png"
}

# Esc at the magazine menu has ended the reader: its exit code is there.
wait_for_end() {
  for _ in $(seq 50); do
    [ -s "$work/$1.exit" ] && [ -s "$work/$1.query" ] && return 0
    sleep 0.1
  done
  echo "the reader did not end after Esc at the magazine menu" >&2
  exit 1
}

# The reader's input as the terminal sent it, each chunk with the time until the reader's
# next output, from script(1)'s advanced timing log.
key_report() {
  python3 - "$work/$1" <<'EOF'
import sys
log = sys.argv[1]
def recorded(path):  # without the line script(1) puts before what it records
    data = open(path, "rb").read()
    return data[data.index(b"\n") + 1:] if data.startswith(b"Script started") else data
data = {"I": recorded(log + ".in"), "O": recorded(log + ".out")}
offset = {"I": 0, "O": 0}
events = []  # (time, kind, bytes)
now = 0.0
for line in open(log + ".timing"):
    parts = line.split(maxsplit=2)
    if len(parts) < 3 or parts[0] not in "IO":
        continue
    now += float(parts[1])
    size = int(parts[2])
    kind = parts[0]
    events.append((now, kind, data[kind][offset[kind]:offset[kind] + size]))
    offset[kind] += size
def shown(b):
    return "".join("ESC" if c == 0x1B else "SP" if c == 0x20 else chr(c) if 0x20 < c < 0x7F
                   else "<%02X>" % c for c in b)
Question = b"\x1b[c"  # asked after a lone ESC: its answer tells Esc
for i, (t, kind, b) in enumerate(events):
    if kind != "I":
        continue
    later = [(u, o) for u, k, o in events[i + 1:] if k == "O"]
    asked = later[0][0] if later and later[0][1] == Question else None
    if asked is not None:
        later = later[1:]  # the frame comes after the answer
    answer = ("no output after it" if not later
              else "output %.1f ms later" % ((later[0][0] - t) * 1000))
    if asked is not None:
        answer += " (CSI c asked %.2f ms after it)" % ((asked - t) * 1000)
    print("  %8.3f s  sent %-28s %s" % (t, shown(b), answer))
EOF
}

if [ -z "$road" ]; then
  # The README's pictures, with the exact PC palette (24-bit colour).
  start_terminal xterm readme COLORTERM=truecolor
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
  wait_for_end readme
  stop_terminal

  # Issue 11's article menu as a default xterm shows it, and without colour.
  for shot in xterm:TERM=xterm no-color:NO_COLOR=1; do
    name=${shot%%:*}
    start_terminal xterm "$name" -u COLORTERM "${shot#*:}"
    settle 2
    press x k
    settle
    press Down Down Down
    settle
    shoot "article-menu-$name"
    press Escape
    settle 0.5
    press Escape
    wait_for_end "$name"
    stop_terminal
  done
  exit 0
fi

if [ -n "$keys_only" ]; then
  # The logger: each read, labelled with the key being typed (the file $2 names it).
  cat >"$work/keylog.py" <<'EOF'
import os, re, select, sys, termios, tty
out, label = open(sys.argv[1], "w"), sys.argv[2]
fd = sys.stdin.fileno()
saved = termios.tcgetattr(fd)
tty.setraw(fd)
os.write(fd, b"\x1b[?1049h\x1b[?25l\x1b[?u\x1b[c")
try:
    replies = b""
    while not re.search(rb"\x1b\[\?[0-9;]*c$", replies) and select.select([fd], [], [], 2)[0]:
        replies += os.read(fd, 256)
    if re.search(rb"\x1b\[\?[0-9]+u", replies):
        os.write(fd, b"\x1b[>1u")  # as the reader does where the protocol is spoken
    out.write("replies\t%s\n" % replies.hex(" "))
    while select.select([fd], [], [], 30)[0]:
        data = os.read(fd, 256)
        name = open(label).read().strip()
        if name == "end":
            break
        out.write("%s\t%s\n" % (name, data.hex(" ")))
        out.flush()
finally:
    os.write(fd, b"\x1b[<u\x1b[?25h\x1b[?1049l")
    termios.tcsetattr(fd, termios.TCSADRAIN, saved)
EOF
  printf '#!/bin/sh\nexec python3 %q %q %q\n' "$work/keylog.py" "$work/keys.log" \
    "$work/key.label" >"$work/keylog.sh"
  chmod +x "$work/keylog.sh"
  reader="$work/keylog.sh"
  echo start >"$work/key.label"
  start_terminal "$road" keys
  settle 2
  keys=()
  for mod in "" shift+ ctrl+ alt+; do
    for n in 1 2 3 4 5 6 7 8 9 10; do keys+=("${mod}F$n"); done
  done
  for key in Home End Prior Next; do keys+=("$key" "shift+$key"); done
  keys+=(alt+KP_Subtract KP_Subtract)
  for n in 7 8 9 10; do keys+=("Caps_Lock,F$n,Caps_Lock"); done
  # shellcheck disable=SC2206 # QM_KEYS is words, xdotool's key names
  [ -n "${QM_KEYS:-}" ] && keys=(${QM_KEYS})
  for key in "${keys[@]}"; do
    echo "$key" >"$work/key.label"
    # shellcheck disable=SC2086 # a key between Caps Lock's on and off: three, by commas
    press ${key//,/ }
    settle 0.4
  done
  shoot keys-end
  echo end >"$work/key.label"
  press space
  settle 1
  python3 - "$work/keys.log" "${keys[@]}" <<'EOF' | tee "$out_dir/keys.txt"
import sys
sent = {}
for line in open(sys.argv[1]):
    name, _, hex = line.rstrip("\n").partition("\t")
    sent[name] = (sent[name] + " | " if name in sent else "") + hex
print("replies", sent.pop("replies", "(none)"))
for key in dict.fromkeys(sys.argv[2:]):
    print("%-24s %s" % (key, sent.get(key, "(nothing)")))
EOF
  exit 0
fi

# The road of one request, a picture after every key.
# shellcheck disable=SC2086 # QM_ROAD_ENV is words for env(1)
start_terminal "$road" road ${QM_ROAD_ENV:-}
settle 2
shoot 01-title
keys=(space k Down Down Down Return Next Escape Escape Escape)
names=(magazine-menu article-menu-1 article-menu-2 article-menu-3 article-menu-4 pager-begin
       pager-more article-menu-again magazine-menu-again after-exit)
for i in "${!keys[@]}"; do
  press "${keys[$i]}"
  settle 1.5
  [ "$i" -eq $((${#keys[@]} - 1)) ] && wait_for_end road
  shoot "$(printf '%02d' $((i + 2)))-${names[$i]}"
done
{
  version=$(case "$road" in
    xterm) xterm -version ;;
    urxvt) urxvt -help 2>&1 | sed -n 's/^\(rxvt-unicode[^ ]* v[0-9.]*\).*/\1/p' ;;
    st) st -v 2>&1 ;;
    screen) screen -v ;;
    tmux) tmux -V ;;
    *) "$road" --version ;;
  esac 2>/dev/null | head -n 1 || true)
  echo "The road of one request in $road ($version)${QM_ROAD_ENV:+, env ${QM_ROAD_ENV}}"
  echo "keys typed: ${keys[*]}"
  echo "what the terminal sent, and when the reader answered:"
  key_report road
  echo "exit code: $(cat "$work/road.exit")"
  echo "after the end, OSC 4;3;? (colour 3), CSI ? u (main screen, alternate screen) and DA1" \
    "answered:" \
    "$(cat "$work/road.query")"
} | tee "$out_dir/road.txt"
if [ -n "${QM_SHOT_LOGS:-}" ]; then
  mkdir -p "$QM_SHOT_LOGS"
  cp "$work"/road.* "$QM_SHOT_LOGS/"
fi
