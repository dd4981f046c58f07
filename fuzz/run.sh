#!/usr/bin/env bash
# Builds every fuzz target (fuzz_* in fuzz/CMakeLists.txt) in build/fuzz and runs each on
# a copy of its corpus (fuzz/corpus/<name without fuzz_>/), for a time or a count of runs.
# Fails on any finding; what libFuzzer wrote about it is kept in build/fuzz/findings/.
#   fuzz/run.sh [SECONDS]            each target for SECONDS (default 60)
#   fuzz/run.sh --runs N             each target for N executions
#   fuzz/run.sh ... --merge          then add the inputs that reach new code to the corpus,
#                                    minimised (libFuzzer -merge=1)
#   fuzz/run.sh ... --parallel       all the targets at once, one process (a core) each
#   fuzz/run.sh ... --workers N      N processes a target (libFuzzer's fork mode)
#   fuzz/run.sh ... NAME...          only these targets (key_decoder, loaders, ...)
# Each run's log is build/fuzz/logs/<name>.log; a summary line per target ends the output.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build/fuzz"
"$root/scripts/deps.sh" fuzz
limit=(-max_total_time=60)
merge=0
parallel=0
workers=()
only=()
while [[ $# -gt 0 ]]; do
  case "$1" in
    --runs)
      [[ "${2:-}" =~ ^[0-9]+$ ]] || { echo "--runs needs a count" >&2; exit 2; }
      limit=(-runs="$2"); shift 2 ;;
    --merge) merge=1; shift ;;
    --parallel) parallel=1; shift ;;
    --workers)
      [[ "${2:-}" =~ ^[1-9][0-9]*$ ]] || { echo "--workers needs a count" >&2; exit 2; }
      [[ "$2" -gt 1 ]] && workers=(-fork="$2"); shift 2 ;;
    -h|--help) sed -n '2,13p' "$0"; exit 0 ;;
    [0-9]*)
      [[ "$1" =~ ^[0-9]+$ ]] || { echo "not a number of seconds: $1" >&2; exit 2; }
      limit=(-max_total_time="$1"); shift ;;
    -*) echo "unknown option: $1" >&2; exit 2 ;;
    *) only+=("fuzz_${1#fuzz_}"); shift ;;
  esac
done

mapfile -t targets < <(grep -oE 'qm_add_fuzzer\(\s*fuzz_[A-Za-z0-9_]+' "$root/fuzz/CMakeLists.txt" \
  | grep -oE 'fuzz_[A-Za-z0-9_]+' | sort -u)
if [[ ${#targets[@]} -eq 0 ]]; then
  echo "no fuzz targets in fuzz/CMakeLists.txt" >&2
  exit 1
fi
for name in "${only[@]}"; do
  [[ " ${targets[*]} " == *" $name "* ]] || { echo "no fuzz target $name" >&2; exit 2; }
done
[[ ${#only[@]} -gt 0 ]] && targets=("${only[@]}")

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DQM_FUZZ=ON -DQM_TESTS=OFF >/dev/null
cmake --build "$build" --target "${targets[@]}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# run_target NAME: one target's run on a working copy of its corpus; its summary line goes
# to $work/summary-<name>. Fails when the target found something.
run_target() {
  local name=$1 exe short corpus seeds log failed before done_line runs cov ft line
  exe="$build/fuzz/$name"
  short="${name#fuzz_}"
  corpus="$work/$short"
  seeds="$root/fuzz/corpus/$short"
  log="$build/logs/$short.log"
  mkdir -p "$corpus" "$work/findings-$short"
  if [[ -d "$seeds" ]]; then cp -R "$seeds/." "$corpus/"; fi
  echo "== $name: ${limit[*]#-}"
  failed=0
  if ! (cd "$work/findings-$short" && "$exe" "${limit[@]}" "${workers[@]}" -timeout=10 -rss_limit_mb=2048 \
          -print_final_stats=1 "$corpus") >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "== $name: FAILED (crash, leak, timeout or failed check; see $log)" >&2
    mkdir -p "$build/findings"
    cp "$work/findings-$short"/* "$build/findings/" 2>/dev/null || true
    failed=1
  fi
  # The last status line holds the coverage: "#N DONE cov: C ft: F corp: ..." from one
  # process, "#N: cov: C ft: F corp: ..." from fork mode, which ends "fuzzed for N iterations".
  done_line=$(grep -E '^#[0-9]+.* cov: [0-9]+ ft: [0-9]+' "$log" | tail -n 1 || true)
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p; s/^INFO: fuzzed for \([0-9]*\) iterations.*/\1/p' \
    "$log" | tail -n 1)
  [[ -n "$runs" ]] || runs=$(grep -oE '^#[0-9]+' <<<"$done_line" | tr -d '#' || true)
  cov=$(grep -oE 'cov: [0-9]+' <<<"$done_line" | grep -oE '[0-9]+' || echo '?')
  ft=$(grep -oE 'ft: [0-9]+' <<<"$done_line" | grep -oE '[0-9]+' || echo '?')
  line="$short: ${runs:-?} runs, cov $cov, ft $ft, working corpus $(ls "$corpus" | wc -l) inputs"
  if [[ "$merge" -eq 1 && "$failed" -eq 0 ]]; then
    mkdir -p "$seeds"
    before=$(ls "$seeds" | wc -l)
    "$exe" -merge=1 "$seeds" "$corpus" >"$build/logs/$short.merge.log" 2>&1 \
      || { tail -n 20 "$build/logs/$short.merge.log" >&2; failed=1; }
    line+=", committed corpus $before -> $(ls "$seeds" | wc -l) inputs, $(cat "$seeds"/* | wc -c) bytes"
  fi
  echo "$line" >"$work/summary-$short"
  return "$failed"
}

mkdir -p "$build/logs"
status=0
if [[ "$parallel" -eq 1 ]]; then
  pids=()
  for name in "${targets[@]}"; do
    run_target "$name" &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid" || status=1; done
else
  for name in "${targets[@]}"; do run_target "$name" || status=1; done
fi
printf '%s\n' "== summary"
cat "$work"/summary-*
exit "$status"
