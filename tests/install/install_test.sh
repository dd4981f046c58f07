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
source "$(dirname "$0")/checks.sh"
prefix="$work/prefix"

cmake --install "$build" --prefix "$prefix" >"$work/install.log"
for f in bin/quillmere bin/quillmere-samples; do
  [ -x "$prefix/$f" ] && pass "$f installed" || fail "$f missing or not executable"
done
# A plain install holds the programs and their pages alone: debhelper compresses the pages
# and adds the doc files for the package.
[ -z "$(find "$prefix" \( -name '*.gz' -o -path '*/doc/*' \) -print)" ] \
  && pass "no package-only files" || fail "package files in a plain install: $(find "$prefix")"
for page in quillmere quillmere-samples; do
  [ -f "$prefix/share/man/man1/$page.1" ] && check_man_page "$prefix/share/man/man1/$page.1" \
    || fail "$page.1 not in share/man/man1"
done
check_man_by_name "$prefix/share/man"
check_programs "$prefix/bin"
finish
