# What the installed tree and the Debian package both must give a user: manual pages that
# man renders without warnings, and programs that work from another directory and on a
# pseudo-terminal. Sourced by install_test.sh and package_test.sh, which set $work (a
# scratch directory) and count failures through pass and fail.
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

# check_man_page FILE: FILE (plain or gzip-compressed) formats cleanly; its text is kept in
# $work/<name>.txt.
check_man_page() {
  local file=$1 name
  name=$(basename "${file%.gz}" .1)
  # Both formatters, every warning on: any diagnostic is a fault of the page.
  zcat -f "$file" | groff -ww -z -man -Tutf8 2>"$work/groff.err" || true
  [ -s "$work/groff.err" ] && fail "$name.1: groff says: $(cat "$work/groff.err")" \
    || pass "$name.1 formats cleanly with groff -ww"
  MANWIDTH=80 MANPAGER=cat PAGER=cat man --warnings -l "$file" \
    >"$work/$name.txt" 2>"$work/man.err" || fail "$name.1: man -l failed"
  [ -s "$work/man.err" ] && fail "$name.1: man --warnings says: $(cat "$work/man.err")" \
    || pass "$name.1 renders with man --warnings -l"
}

# check_man_by_name MANDIR: man finds both pages by name under MANDIR, as `man quillmere`
# does once MANDIR is on the manual path.
check_man_by_name() {
  local page
  for page in quillmere quillmere-samples; do
    MANWIDTH=80 MANPAGER=cat PAGER=cat man -M "$1" "$page" >"$work/byname.txt" 2>/dev/null \
      && grep -q 'SYNOPSIS' "$work/byname.txt" \
      && pass "man -M finds $page" || fail "man -M $1 $page finds no page"
  done
  if [ -f "$work/quillmere.txt" ]; then
    local section
    for section in NAME SYNOPSIS DESCRIPTION KEYS 'EXIT STATUS' ENVIRONMENT FILES NOTES \
                   'SEE ALSO'; do
      grep -q "^$section" "$work/quillmere.txt" || fail "quillmere.1 has no $section section"
    done
  fi
}

# check_programs BINDIR: the reader and the sample writer in BINDIR, run from another
# directory: the arguments, no terminal, the samples, and the reader on a pseudo-terminal.
check_programs() {
  local reader="$1/quillmere" writer="$1/quillmere-samples" out rc err
  local elsewhere="$work/elsewhere"
  mkdir -p "$elsewhere"
  cd "$elsewhere"

  out=$("$reader" --version) && [[ "$out" =~ ^quillmere\ [0-9]+\.[0-9]+\.[0-9]+$ ]] \
    && pass "--version: $out" || fail "--version printed '$out'"
  out=$("$reader" --help) && [[ "$out" == *"Usage: quillmere"* ]] \
    && pass "--help" || fail "--help printed '$out'"
  set +e
  "$reader" --frobnicate >/dev/null 2>&1; rc=$?
  set -e
  [ "$rc" -eq 2 ] && pass "a bad argument exits 2" || fail "a bad argument exited $rc"
  set +e
  err=$("$reader" </dev/null 2>&1 >/dev/null); rc=$?
  set -e
  [ "$rc" -eq 1 ] && [[ "$err" == *terminal* ]] && pass "no terminal: exit 1, says why" \
    || fail "no terminal: exit $rc, '$err'"

  local samples="$work/samples" name missing=0
  "$writer" "$samples" >/dev/null || fail "the writer failed"
  local names=(QLM-01.ASC QLM-02.TXT QLM-03.TXT QLM-04.TXT QLM-05.TXT QLM-06.TXT QLM-07.TXT
               QLM-08.TXT QLM-09.TXT QLM-10.TXT QLM-11.TXT QLM-12.TXT)
  for name in "${names[@]}"; do [ -s "$samples/$name" ] || missing=$((missing + 1)); done
  [ "$missing" -eq 0 ] && pass "the writer made the 12 issue files" \
    || fail "$missing issue files missing in $samples"

  pty_start "$reader" "$samples"
  pty_wait_for "Press any key when ready" && pass "the title screen shows" \
    || fail "no title screen: $(pty_text | tail -c 400)"
  pty_send 'x'
  pty_wait_for "Quillmere Magazine Selection" && pass "x goes on to the magazine menu" \
    || fail "no magazine menu after x"
  pty_send '\033'
  pty_finish
  [ "$pty_rc" -eq 0 ] && pass "Esc at the magazine menu exits 0" || fail "Esc: exit $pty_rc"

  # An entry of an issue's name that is not a regular file passes the menu's presence test
  # and then cannot be opened: the run ends with the report line and error 5.
  local broken="$work/broken"
  mkdir -p "$broken/qlm-01.asc"
  pty_start "$reader" "$broken"
  pty_wait_for "Press any key when ready" || fail "no title screen in $broken"
  pty_send 'a'
  pty_wait_for "Article Selection: 1 of" && pass "a opens issue 1 (found without regard to case)" \
    || fail "no article menu after a"
  pty_send '\r'
  pty_finish
  pty_text | grep -qE 'Runtime error 005 at [0-9A-F]{4}:[0-9A-F]{4}\.' \
    && pass "the report line on the terminal" || fail "no report line: $(pty_text | tail -c 300)"
  [ "$pty_rc" -eq 5 ] && pass "a directory as an issue file exits 5" \
    || fail "a directory as an issue file: exit $pty_rc"
}

# pty_start READER DIR: runs READER in DIR on an 80x25 pseudo-terminal (script(1) from
# util-linux) whose input comes from a pipe that pty_send writes keys into. The screen
# output goes to $work/pty.out.
pty_start() {
  rm -f "$work/keys" "$work/pty.out"
  mkfifo "$work/keys"
  (cd "$2" && TERM=xterm-256color timeout 60 script -qfec \
     "stty cols 80 rows 25; exec '$1'" /dev/null <"$work/keys" >"$work/pty.out") &
  pty_pid=$!
  exec 3>"$work/keys"
}
# The screen's text so far, without the terminal's control sequences.
pty_text() { sed -e 's/\x1b\[[0-9;?$>]*[A-Za-z~@]//g' -e 's/\x1b[()][0-9A-Z]//g' \
               -e 's/\x1b[A-Za-z=>78]//g' "$work/pty.out" 2>/dev/null || true; }
# Waits up to 20 s for TEXT on the screen; keys sent before the reader has drawn a frame
# would cut the frame short.
pty_wait_for() {
  local i
  for ((i = 0; i < 200; i++)); do
    pty_text | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  return 1
}
# A reader that has ended takes no more keys; that shows in the checks after.
pty_send() { printf "$1" >&3 2>/dev/null || true; }
pty_finish() {
  set +e
  wait "$pty_pid"; pty_rc=$?
  set -e
  exec 3>&-
}

# Ends the script with the failures counted.
finish() {
  if [ "$failures" -gt 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
  fi
  echo "all checks passed"
}
