#!/usr/bin/env bash
# The reader built as scripts/run.sh builds it, on a machine with only the run packages
# (cmake, ninja, g++, libncurses-dev): GoogleTest, pkg-config's libraries (libvterm) and
# ALSA's header are hidden from CMake, the run preset is configured and built, and the reader is started on a pseudo-terminal (script(1)) of
# 80x25 until its title screen shows; a key and Esc then end it with exit code 0.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/run"

rm -rf "$build"
PKG_CONFIG_LIBDIR=/nonexistent PKG_CONFIG_PATH= \
  cmake --preset run -S "$root" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_ALSA=ON >/dev/null
PKG_CONFIG_LIBDIR=/nonexistent cmake --build "$build" --target quillmere quillmere-samples
reader="$build/src/app/quillmere"

work=$(mktemp -d)
trap 'exec 3>&- 2>/dev/null || true; rm -rf "$work"' EXIT
mkfifo "$work/keys"
cd "$work"
script -qfec "stty rows 25 cols 80; exec '$reader'" /dev/null <"$work/keys" >"$work/screen" 2>&1 &
runner=$!
exec 3>"$work/keys"

# Waits up to 60 s for TEXT in what the reader wrote so far.
wait_for() {
  for _ in $(seq 600); do
    grep -q "$1" "$work/screen" && return 0
    kill -0 "$runner" 2>/dev/null || break
    sleep 0.1
  done
  echo "run build: '$1' never showed; the reader wrote:" >&2
  tr -c '[:print:]\n' '.' <"$work/screen" | tail -c 2000 >&2
  kill "$runner" 2>/dev/null || true
  return 1
}

wait_for "Press any key when ready"
printf x >&3
wait_for "Quillmere Magazine Selection"
printf '\033' >&3
code=0
wait "$runner" || code=$?
exec 3>&-
if [ "$code" -ne 0 ]; then
  echo "run build: the reader ended with exit code $code" >&2
  exit 1
fi
echo "run build: the reader reached its title screen and menu, and ended with Esc"
