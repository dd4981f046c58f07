#!/usr/bin/env bash
# Builds the reader, writes the sample issues once, and starts the reader on them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh" run
cmake --preset release -S "$root" >/dev/null
cmake --build "$root/build/release" --target quillmere quillmere-samples
samples="$root/samples"
if [ ! -f "$samples/QLM-12.TXT" ]; then
  "$root/build/release/tools/quillmere-samples" "$samples"
fi
cd "$samples"
exec "$root/build/release/src/app/quillmere"
