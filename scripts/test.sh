#!/usr/bin/env bash
# Builds and runs every test. First the formatting check; then, side by side as the
# processors allow: the fuzz targets (all at once, QM_FUZZ_SECONDS seconds each; 60 in CI,
# skipped when 0), the run build of scripts/run.sh with the test packages hidden, the web
# edition's build, the build with clang and libc++ and its unit tests, the Debian package,
# and the builds of the two native suites. Then what holds a program to time: the web
# edition's tests in headless Chromium and Firefox, and the test suite under
# AddressSanitizer and UndefinedBehaviorSanitizer, then the optimised build's, whose cases
# hold the real program to real-time bounds on a pseudo-terminal. The suites start once
# every build and fuzz run has ended, and run one after the other. Where there are 8
# processors or more, the browsers' tests too wait for the builds (whose many compilers
# would leave them short of time) and then run beside the suites; where there are fewer,
# they run beside the last builds, and the suites after them.
#
# Each step writes its log to build/ci/; a line says when it starts and ends. Once they
# have all ended, each log is shown whole, in the order they started, under a line with the
# step's time and result, and the optimised suite's last, so that the run ends with the
# test runner's summary. The exit code is not 0 when any step failed.
#   QM_CI_JOBS=N   at most N steps at once (default: half the processors, at least 2)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
# Every package the steps need, installed before they start: apt takes one at a time.
for task in test fuzz web web-test package; do "$root/scripts/deps.sh" "$task"; done
command -v npm >/dev/null || "$root/scripts/deps.sh" npm

default_fuzz=0
[ "${CI:-}" = "true" ] && default_fuzz=60
fuzz_seconds=${QM_FUZZ_SECONDS:-$default_fuzz}
cores=$(nproc)
jobs=${QM_CI_JOBS:-$((cores / 2 > 2 ? cores / 2 : 2))}
# Each build's share of the processors, so that the builds side by side do not start more
# compilers than memory holds.
level=$(((2 * cores + jobs - 1) / jobs))
export CMAKE_BUILD_PARALLEL_LEVEL=$level
start=$SECONDS

echo "== formatting"
files=$(git ls-files '*.cpp' '*.h' 2>/dev/null || find src tests tools bench fuzz -name '*.cpp' -o -name '*.h')
if ! clang-format --dry-run --Werror $files; then
  echo "clang-format: the files above need formatting (clang-format -i)" >&2
  exit 1
fi

step_fuzz() { fuzz/run.sh --parallel "$fuzz_seconds"; }
step_run_build() { scripts/run_build_check.sh; }
step_web_build() { scripts/web.sh build; }
step_web_tests() { scripts/web.sh test; }  # the build up to date, it only runs the tests
# clang with libc++, the standard library of macOS's toolchain: every target built
# warning-free, and the unit tests run (those on a pseudo-terminal run in the suites).
step_libcxx() {
  cmake --preset libcxx >/dev/null
  cmake --build --preset libcxx
  ctest --preset libcxx -j "$cores"
}
# The suites run the unit tests: the package build need not run them again.
step_package() { DEB_BUILD_OPTIONS="nocheck parallel=$level" scripts/package.sh; }
step_sanitize_build() { cmake --preset sanitize >/dev/null && cmake --build --preset sanitize; }
step_release_build() { cmake --preset release >/dev/null && cmake --build --preset release; }

step_sanitize_tests() { ctest --preset sanitize -j "$cores"; }
step_release_tests() { ctest --preset release -j "$cores"; }

# The steps that keep the processors busy, which what holds time waits for (below).
heavy=(sanitize_build)
[ "$fuzz_seconds" -gt 0 ] && heavy+=(fuzz)
heavy+=(web_build release_build libcxx package run_build)
# Every step, in the order they may start: longest first, so that the last to end is not
# one started late, and web_tests right after its build, so that it takes the first place
# free after it.
steps=(sanitize_build fuzz web_build web_tests release_build libcxx package run_build
       sanitize_tests release_tests)
[ "$fuzz_seconds" -gt 0 ] || steps=("${steps[@]:0:1}" "${steps[@]:2}")
declare -A title=(
  [fuzz]="fuzzing, ${fuzz_seconds}s a target, the targets side by side"
  [run_build]="the run build, without the test packages"
  [web_build]="the web edition's build"
  [web_tests]="the web edition in headless Chromium and Firefox"
  [libcxx]="clang and libc++: the whole build, and the unit tests"
  [package]="the Debian package"
  [sanitize_build]="the build under AddressSanitizer and UndefinedBehaviorSanitizer"
  [release_build]="the optimised build"
  [sanitize_tests]="tests under AddressSanitizer and UndefinedBehaviorSanitizer"
  [release_tests]="tests of the optimised build"
)
# The steps whose end a step waits for before it starts.
needs_web_tests=(web_build)
needs_sanitize_tests=("${heavy[@]}")
if [ "$cores" -ge 8 ]; then
  needs_web_tests+=("${heavy[@]}")
else
  needs_sanitize_tests+=(web_tests)
fi
needs_release_tests=("${needs_sanitize_tests[@]}" sanitize_tests)

logs="$root/build/ci"
rm -rf "$logs"
mkdir -p "$logs"
ended() { [ -f "$logs/$1.result" ]; }
run_step() {  # run_step NAME: in the background, its output to its log, its time and result beside it
  local name=$1
  (
    begun=$SECONDS
    rc=0
    "step_$name" >"$logs/$name.log" 2>&1 </dev/null || rc=$?
    echo "$((SECONDS - begun)) $rc" >"$logs/$name.result"
  ) &
}
may_start() {  # may_start NAME: what it waits for has ended
  declare -p "needs_$1" >/dev/null 2>&1 || return 0
  local -n needs="needs_$1"
  local other
  for other in "${needs[@]}"; do ended "$other" || return 1; done
}

echo "== side by side, at most $jobs at once, $level build jobs each"
declare -A started=() told=()
while :; do
  running=0 left=0
  for name in "${steps[@]}"; do
    if [ -z "${started[$name]:-}" ]; then
      left=$((left + 1))
    elif ! ended "$name"; then
      running=$((running + 1))
    elif [ -z "${told[$name]:-}" ]; then
      read -r secs rc <"$logs/$name.result"
      echo "-- $name ended after ${secs}s: $([ "$rc" -eq 0 ] && echo ok || echo "FAILED (exit $rc)")"
      told[$name]=1
    fi
  done
  [ "$left" -gt 0 ] || break
  for name in "${steps[@]}"; do
    [ -z "${started[$name]:-}" ] && [ "$running" -lt "$jobs" ] && may_start "$name" || continue
    run_step "$name"
    echo "-- $name started"
    started[$name]=1
    running=$((running + 1))
  done
  sleep 1
done
wait

failed=()
summary=""
for name in "${steps[@]}"; do
  read -r secs rc <"$logs/$name.result"
  summary+=" $name ${secs}s,"
  if [ "$name" = release_tests ]; then
    # What went before, in one line above the last log, whose summary ends the run.
    echo "== times:${summary%,}; $((SECONDS - start))s in all"
    [ "${#failed[@]}" -eq 0 ] || echo "== FAILED: ${failed[*]}"
  fi
  result=ok
  [ "$rc" -eq 0 ] || { result="FAILED (exit $rc)"; failed+=("$name"); }
  echo "== ${title[$name]}: ${secs}s, $result"
  cat "$logs/$name.log"
done
[ "${#failed[@]}" -eq 0 ]
