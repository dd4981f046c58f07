#!/usr/bin/env bash
# Checks that each C++ source file of src/ opens with a one-line comment naming its job
# and stays under 700 lines. Prints each file at fault and fails when there is one.
#   scripts/check_sources.sh [ROOT]    ROOT holds src/ (default: this checkout)
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
limit=700
failures=0
while IFS= read -r -d '' file; do
  rel=${file#"$root"/}
  first=$(head -n 1 "$file")
  if [[ ! $first =~ ^//\ [^[:space:]] ]]; then
    echo "sources: $rel: the first line is not a comment naming the file's job" >&2
    failures=$((failures + 1))
  fi
  lines=$(wc -l <"$file")
  if [ "$lines" -gt "$limit" ]; then
    echo "sources: $rel: $lines lines, over $limit: split it along its jobs" >&2
    failures=$((failures + 1))
  fi
done < <(find "$root/src" -type f \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z)
if [ "$failures" -gt 0 ]; then
  echo "sources: $failures file(s) at fault" >&2
  exit 1
fi
echo "sources: every file names its job and stays under $limit lines"
