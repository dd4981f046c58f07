#!/usr/bin/env bash
# Builds the Debian package build/quillmere_<version>_<arch>.deb: an optimised build with
# Debian's hardening flags in build/package, packed by CPack (Depends from dpkg-shlibdeps),
# then checked by lintian, which must report no errors. Install it with
#   apt install ./build/quillmere_*.deb
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
"$root/scripts/deps.sh" package

# The files' times in the package are the last commit's, so that the same tree packs into
# the same bytes.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct 2>/dev/null || date +%s)
fi
export SOURCE_DATE_EPOCH

build="$root/build/package"
out="$root/build"
# Debian's own compiler and linker flags: stack protector, fortified functions, full RELRO.
flags() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQM_TESTS=OFF \
  -DCMAKE_CXX_FLAGS="$(flags CPPFLAGS) $(flags CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(flags LDFLAGS)" -DCMAKE_STRIP="$root/packaging/strip.sh" >/dev/null
cmake --build "$build" --target quillmere quillmere-samples qm_debian_files

version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
arch=$(dpkg --print-architecture)
deb="$out/quillmere_${version}_${arch}.deb"
rm -f "$deb"
cpack --config "$build/CPackConfig.cmake" -B "$out" >"$build/cpack.log" \
  || { cat "$build/cpack.log" >&2; exit 1; }
rm -rf "$out/_CPack_Packages"
[ -f "$deb" ] || { echo "cpack wrote no $deb" >&2; cat "$build/cpack.log" >&2; exit 1; }

# Errors fail the build; warnings and notes are shown.
lintian --fail-on error --info "$deb"
echo "$deb"
