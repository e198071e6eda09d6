#!/usr/bin/env bash
# Builds a release build and starts the editor on the bundled demo practice.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/deps.sh"
cmake -S "$top" -B "$top/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSCRIVORA_TESTS=OFF >/dev/null
cmake --build "$top/build/release" --parallel
bin="$top/build/release/bin"
if [ -x "$bin/SkDemo" ]; then
  # A demo practice of its own, beside the program, made once.
  "$bin/SkDemo" --program-folder "$bin" --if-missing
fi
# The practice program beside the editor switches its data functions on; its stand-in plays it.
[ -e "$bin/Zv" ] || ln -s PracticeStandIn "$bin/Zv"
exec "$bin/Skw" "$@"
