#!/usr/bin/env bash
# Installs a built tree into a temporary prefix and checks what a user gets from it: the
# manual pages where man finds them and without formatting warnings, the installed
# programs working from elsewhere, and the reader started on a pseudo-terminal.
#   install_test.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: install_test.sh BUILD_DIR}
# A locale that always exists, so that man and groff speak of the page and nothing else.
export LC_ALL=C.UTF-8
trap '' PIPE

work=$(mktemp -d)
trap 'exec 3>&- 2>/dev/null || true; rm -rf "$work"' EXIT
prefix="$work/prefix"
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

# --- the tree -------------------------------------------------------------------------
cmake --install "$build" --prefix "$prefix" >"$work/install.log"
for f in bin/quillmere bin/quillmere-samples; do
  [ -x "$prefix/$f" ] && pass "$f installed" || fail "$f missing or not executable"
done
mandir="$prefix/share/man/man1"
for page in quillmere quillmere-samples; do
  [ -f "$mandir/$page.1" ] || { fail "$page.1 not in share/man/man1"; continue; }
  # Both formatters, every warning on: any diagnostic is a fault of the page.
  groff -ww -z -man -Tutf8 "$mandir/$page.1" 2>"$work/groff.err" || true
  [ -s "$work/groff.err" ] && fail "$page.1: groff says: $(cat "$work/groff.err")" \
    || pass "$page.1 formats cleanly with groff -ww"
  MANWIDTH=80 MANPAGER=cat PAGER=cat man --warnings -l "$mandir/$page.1" \
    >"$work/$page.txt" 2>"$work/man.err" || fail "$page.1: man -l failed"
  [ -s "$work/man.err" ] && fail "$page.1: man --warnings says: $(cat "$work/man.err")" \
    || pass "$page.1 renders with man --warnings -l"
  # Found by name under the prefix, as `man quillmere` finds it once the prefix is on
  # the manual path.
  MANWIDTH=80 MANPAGER=cat PAGER=cat man -M "$prefix/share/man" "$page" >"$work/byname.txt" \
    2>/dev/null && grep -q 'SYNOPSIS' "$work/byname.txt" \
    && pass "man -M finds $page" || fail "man -M $prefix/share/man $page finds no page"
done
if [ -f "$work/quillmere.txt" ]; then
  for section in NAME SYNOPSIS DESCRIPTION KEYS 'EXIT STATUS' ENVIRONMENT FILES NOTES \
                 'SEE ALSO'; do
    grep -q "^$section" "$work/quillmere.txt" || fail "quillmere.1 has no $section section"
  done
fi

# --- the programs, run from another directory -------------------------------------------
elsewhere="$work/elsewhere"
mkdir -p "$elsewhere"
cd "$elsewhere"
reader="$prefix/bin/quillmere"
writer="$prefix/bin/quillmere-samples"

out=$("$reader" --version) && [[ "$out" =~ ^quillmere\ [0-9]+\.[0-9]+\.[0-9]+$ ]] \
  && pass "--version: $out" || fail "--version printed '$out'"
out=$("$reader" --help) && [[ "$out" == *"quillmere [--help | --version]"* ]] \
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

samples="$work/samples"
"$writer" "$samples" >/dev/null || fail "the writer failed"
names=(QLM-01.ASC QLM-02.TXT QLM-03.TXT QLM-04.TXT QLM-05.TXT QLM-06.TXT QLM-07.TXT
       QLM-08.TXT QLM-09.TXT QLM-10.TXT QLM-11.TXT QLM-12.TXT)
missing=0
for name in "${names[@]}"; do [ -s "$samples/$name" ] || missing=$((missing + 1)); done
[ "$missing" -eq 0 ] && pass "the writer made the 12 issue files" \
  || fail "$missing issue files missing in $samples"

# --- the reader on a pseudo-terminal ---------------------------------------------------
# Runs the installed reader in DIR on an 80x25 pseudo-terminal (script(1) from util-linux)
# whose input comes from a pipe that this script writes keys into. The screen output goes
# to $work/pty.out.
pty_start() {
  rm -f "$work/keys" "$work/pty.out"
  mkfifo "$work/keys"
  (cd "$1" && TERM=xterm-256color timeout 60 script -qfec \
     "stty cols 80 rows 25; exec '$reader'" /dev/null <"$work/keys" >"$work/pty.out") &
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

pty_start "$samples"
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
broken="$work/broken"
mkdir -p "$broken/qlm-01.asc"
pty_start "$broken"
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

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "all checks passed"
