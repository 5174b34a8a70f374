#!/usr/bin/env bash
# Generates 100,000 movies, 20,000 series (provider lists) and a 300,000-entry M3U playlist, then
# runs the grid and search benchmark under a private X server. Argument: the build folder.
set -euo pipefail
BUILD_DIR="$(cd "${1:-build}" && pwd)"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
"$BUILD_DIR/bench/content/gen_content_fixtures" xtream 100000 20000 0 "$WORK" >/dev/null
"$BUILD_DIR/bench/content/gen_content_fixtures" m3u 300000 "$WORK/big.m3u" >/dev/null
xvfb-run -a -s "-screen 0 1920x1080x24" "$BUILD_DIR/bench/vod/vod_bench" "$WORK"
