#!/usr/bin/env bash
# Builds the Debian package build/quillmere_<version>_<arch>.deb from debian/ as Debian
# builds its own: dpkg-buildpackage -b -us -uc, through debhelper and CMake, on a copy of
# this checkout in build/package/ (so that the build writes nothing into the checkout), with
# the unit tests run unless DEB_BUILD_OPTIONS has nocheck. The package is then checked
# (tests/install/package_test.sh: its files, fields and Depends, lintian --pedantic clean,
# its programs run from it). Install it with
#   apt install ./build/quillmere_*.deb
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
"$root/scripts/deps.sh" package

work="$root/build/package"
rm -rf "$work"
mkdir -p "$work/quillmere"
# The checkout's files as they stand, committed or not, without what git ignores.
git ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
  tar --null -T - -cf - | tar -xf - -C "$work/quillmere"
(cd "$work/quillmere" && dpkg-buildpackage -b -us -uc) >"$work/build.log" 2>&1 ||
  { tail -n 40 "$work/build.log" >&2; echo "dpkg-buildpackage failed: see $work/build.log" >&2; exit 1; }

version=$(dpkg-parsechangelog -l debian/changelog -S Version)
arch=$(dpkg --print-architecture)
deb="$root/build/quillmere_${version}_${arch}.deb"
cp "$work/quillmere_${version}_${arch}.deb" "$deb"
bash "$root/tests/install/package_test.sh" "$deb" "$work/quillmere_${version}_${arch}.changes"
echo "$deb"
