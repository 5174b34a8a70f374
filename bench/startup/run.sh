#!/usr/bin/env bash
# Cached start of the real player to its home screen with a 100k/20k/20k catalogue from the
# stand-in services: time and peak memory. Argument: the build folder.
set -euo pipefail
BUILD_DIR="$(cd "${1:-build}" && pwd)"
for binary in tarvik-player tools/demo-server/tarvik-demo-server; do
  [ -x "$BUILD_DIR/$binary" ] || { echo "$binary is not built in $BUILD_DIR" >&2; exit 1; }
done
BENCH="$(dirname "$0")/startup_bench.py"
if [ -n "${DISPLAY:-}" ]; then
  exec python3 "$BENCH" --build "$BUILD_DIR"
fi
exec xvfb-run -a -s "-screen 0 1920x1080x24" python3 "$BENCH" --build "$BUILD_DIR"
