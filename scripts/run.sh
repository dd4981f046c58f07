#!/usr/bin/env bash
# Builds the reader (without the tests: cmake, ninja and g++ are all it needs), writes the
# sample issues once, and starts the reader on them. Arguments go to the reader.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh" run
cmake --preset run -S "$root" >/dev/null
cmake --build "$root/build/run" --target quillmere quillmere-samples
samples="$root/samples"
if [ ! -f "$samples/QLM-12.TXT" ]; then
  "$root/build/run/tools/quillmere-samples" "$samples"
fi
cd "$samples"
exec "$root/build/run/src/app/quillmere" "$@"
