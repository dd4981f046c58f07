#!/usr/bin/env bash
# Makes sure the Debian packages a task needs are installed: installs them when run as
# root, otherwise prints the apt-get line to run and fails.
#   scripts/deps.sh run    what building and running the reader needs
#   scripts/deps.sh test   what building and running every test needs
#   scripts/deps.sh screenshots   what scripts/screenshots.sh needs beside the build
#   scripts/deps.sh package   what scripts/package.sh needs to build and check the .deb
#   scripts/deps.sh fuzz   what fuzz/run.sh needs to build and run the fuzz targets
#   scripts/deps.sh web|web-test|npm   the web edition's build, its browser tests, npm
set -euo pipefail

# libncurses-dev: terminfo through libtinfo; ncurses-term: the entries the byte tests read
# beyond ncurses-base's (xterm-direct). libasound2-dev: ALSA's header, for the speaker
# (the library itself is loaded at run time where it is installed); without it the reader
# builds with the bell and the console's tone only.
run_packages=(cmake ninja-build g++ libncurses-dev)
test_packages=("${run_packages[@]}" libasound2-dev libgtest-dev libgmock-dev pkg-config
               libvterm-dev clang libclang-rt-14-dev libc++-dev libc++abi-dev clang-format
               googletest ncurses-bin ncurses-term less man-db dpkg-dev file lintian)

# debhelper builds the package from debian/ as Debian builds its own (dpkg-buildpackage).
package_packages=("${run_packages[@]}" libasound2-dev build-essential debhelper dpkg-dev file
                  lintian)
fuzz_packages=(cmake ninja-build clang libclang-rt-14-dev libncurses-dev)

screenshot_packages=(xvfb xauth xterm xdotool x11-apps x11-utils netpbm fonts-dejavu-core
                     xfce4-terminal kitty libgl1-mesa-dri python3)
web_packages=("${run_packages[@]}" emscripten node-acorn)
web_test_packages=(chromium firefox-esr)

case "${1:-run}" in
  run) wanted=("${run_packages[@]}") ;;
  test) wanted=("${test_packages[@]}") ;;
  screenshots) wanted=("${screenshot_packages[@]}") ;;
  package) wanted=("${package_packages[@]}") ;;
  fuzz) wanted=("${fuzz_packages[@]}") ;;
  web) wanted=("${web_packages[@]}") ;;
  web-test) wanted=("${web_test_packages[@]}") ;;
  npm) wanted=(npm) ;;
  *) echo "usage: $0 run|test|screenshots|package|fuzz|web|web-test|npm" >&2; exit 2 ;;
esac

missing=()
for pkg in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done
[ "${#missing[@]}" -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "These Debian packages are needed: ${missing[*]}" >&2
  echo "Install them with:" >&2
  echo "  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
