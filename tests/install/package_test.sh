#!/usr/bin/env bash
# Checks the Debian package that scripts/package.sh builds: its name, control fields and
# Depends as dpkg-shlibdeps computes them, exactly the files it should hold with their
# owners and modes, the manual pages and changelog compressed as Debian wants, the
# copyright file's format, lintian --pedantic clean; then the package unpacked into a
# scratch root, its pages rendered and its programs run from there.
#   package_test.sh DEB [CHANGES]    CHANGES: the build's .changes, which lintian reads too
set -euo pipefail
deb=$(realpath "${1:?usage: package_test.sh DEB [CHANGES]}")
changes=${2:-}
export LC_ALL=C.UTF-8
trap '' PIPE

work=$(mktemp -d)
trap 'exec 3>&- 2>/dev/null || true; rm -rf "$work"' EXIT
source "$(dirname "$0")/checks.sh"

arch=$(dpkg --print-architecture)
version=$(dpkg-deb -f "$deb" Version)
[ "$(basename "$deb")" = "quillmere_${version}_${arch}.deb" ] && pass "named $(basename "$deb")" \
  || fail "named $(basename "$deb"), not quillmere_${version}_${arch}.deb"

# --- control fields ------------------------------------------------------------------
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = quillmere ] && pass "Package: quillmere" || fail "Package: $(field Package)"
[ "$(field Architecture)" = "$arch" ] && pass "Architecture: $arch" \
  || fail "Architecture: $(field Architecture)"
[[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] && pass "Maintainer: name <address>" \
  || fail "Maintainer: $(field Maintainer)"
[ -n "$(field Section)" ] && [ -n "$(field Priority)" ] && pass "Section and Priority set" \
  || fail "Section or Priority missing"

# --- contents: exactly these files, owned by root, with Debian's modes -----------------
expected="./usr/bin/quillmere -rwxr-xr-x
./usr/bin/quillmere-samples -rwxr-xr-x
./usr/share/doc/quillmere/changelog.gz -rw-r--r--
./usr/share/doc/quillmere/copyright -rw-r--r--
./usr/share/man/man1/quillmere-samples.1.gz -rw-r--r--
./usr/share/man/man1/quillmere.1.gz -rw-r--r--"
contents=$(dpkg-deb -c "$deb")
files=$(awk '$1 !~ /^d/ { print $6, $1 }' <<<"$contents" | LC_ALL=C sort)
[ "$files" = "$expected" ] && pass "the package holds exactly the expected files" \
  || fail "the package holds: $files"
others=$(awk '$2 != "root/root"' <<<"$contents")
[ -z "$others" ] && pass "every entry owned by root/root" || fail "not owned by root: $others"
baddirs=$(awk '$1 ~ /^d/ && $1 != "drwxr-xr-x"' <<<"$contents")
[ -z "$baddirs" ] && pass "directories 0755" || fail "directories: $baddirs"

root="$work/root"
dpkg-deb -x "$deb" "$root"

# gzip -9n: no file name, no time stamp, maximum compression (XFL 2).
for gz in usr/share/man/man1/quillmere.1.gz usr/share/man/man1/quillmere-samples.1.gz \
          usr/share/doc/quillmere/changelog.gz; do
  header=$(od -An -tx1 -N9 "$root/$gz" | tr -d ' \n')
  [[ "$header" =~ ^1f8b08(..)00000000(..)$ ]] || { fail "$gz: not gzip ($header)"; continue; }
  flags=$((16#${BASH_REMATCH[1]}))
  xfl=${BASH_REMATCH[2]}
  [ $((flags & 8)) -eq 0 ] && [ "$xfl" = 02 ] && pass "$gz: gzip -9n" \
    || fail "$gz: gzip header flags $flags, time stamp or XFL $xfl not as gzip -9n"
done
for page in quillmere quillmere-samples; do
  zcat "$root/usr/share/man/man1/$page.1.gz" | cmp -s - "$(dirname "$0")/../../man/$page.1" \
    && pass "$page.1.gz is the source page" || fail "$page.1.gz differs from man/$page.1"
done

# The changelog's latest entry is this version, so that a version bump brings an entry.
changelog_version=$(zcat "$root/usr/share/doc/quillmere/changelog.gz" \
  | dpkg-parsechangelog -l - -S Version 2>"$work/changelog.err" || true)
[ "$changelog_version" = "$version" ] && pass "changelog's latest entry is $version" \
  || fail "changelog's latest entry is '$changelog_version' ($(cat "$work/changelog.err")), not $version"

# Debian's machine-readable copyright format: the format line, then a Files paragraph.
copyright="$root/usr/share/doc/quillmere/copyright"
head -1 "$copyright" \
  | grep -qxF 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
  && pass "copyright: the format line" || fail "copyright: first line $(head -1 "$copyright")"
for key in 'Files: \*' 'Copyright: .+' 'License: .+'; do
  grep -qE "^$key$" "$copyright" && pass "copyright: ${key%%:*}" || fail "copyright: no ${key%%:*}"
done

# Depends as dpkg-shlibdeps computes it for the packed programs, not written by hand.
mkdir -p "$work/src/debian"
printf 'Source: quillmere\n\nPackage: quillmere\nArchitecture: any\n' >"$work/src/debian/control"
computed=$(cd "$work/src" && dpkg-shlibdeps -O "$root/usr/bin/quillmere" \
  "$root/usr/bin/quillmere-samples" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')
[ -n "$computed" ] && [ "$(field Depends)" = "$computed" ] \
  && pass "Depends as dpkg-shlibdeps computes it: $computed" \
  || fail "Depends '$(field Depends)', dpkg-shlibdeps computes '$computed'"

# --- lintian -----------------------------------------------------------------------------
# Not one tag, pedantic ones included. (Run as root, lintian says so on standard error;
# only its tags matter here.)
if lintian --pedantic --fail-on error,warning,info,pedantic "$deb" ${changes:+"$changes"} \
    >"$work/lintian.log" 2>/dev/null; then
  pass "lintian --pedantic: no tags"
else
  fail "lintian --pedantic: $(cat "$work/lintian.log")"
fi

# --- the unpacked package --------------------------------------------------------------
for page in quillmere quillmere-samples; do
  check_man_page "$root/usr/share/man/man1/$page.1.gz"
done
check_man_by_name "$root/usr/share/man"
check_programs "$root/usr/bin"
out=$("$root/usr/bin/quillmere" --version)
[ "$out" = "quillmere $version" ] && pass "the reader is version $version" \
  || fail "the package is $version, the reader says '$out'"
finish
