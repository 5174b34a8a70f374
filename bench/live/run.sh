#!/usr/bin/env bash
# Live TV benchmarks: generates a 20,000-channel Xtream account and a 100,000-channel M3U list,
# then prints one line per target. Argument: the build folder.
set -euo pipefail
BUILD_DIR="$(cd "${1:-build}" && pwd)"
BENCH="$BUILD_DIR/bench/live/live_bench"
[ -x "$BENCH" ] || { echo "live_bench is not built (cmake --build $BUILD_DIR --target live_bench)"; exit 1; }
FIXTURES="$(mktemp -d)"
trap 'rm -rf "$FIXTURES"' EXIT
"$BENCH" --generate "$FIXTURES"
run() { "$BENCH" "$FIXTURES/categories.json" "$FIXTURES/channels.json" "$FIXTURES/big.m3u"; }
if [ -n "${DISPLAY:-}" ]; then
  run
else
  xvfb-run -a -s "-screen 0 1920x1080x24" bash -c "$(declare -f run); BENCH='$BENCH' FIXTURES='$FIXTURES' run"
fi
