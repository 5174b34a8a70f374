#!/usr/bin/env bash
# Channel zap time to the first rendered frame against a minimal libmpv program, on two
# generated live channels; needs a display (under xvfb-run when none is set). Prints one line per
# target. Full output: BUILD/bench-zap.log.
set -euo pipefail
BUILD_DIR="$(cd "${1:-build}" && pwd)"
log="$BUILD_DIR/bench-zap.log"
run=("$BUILD_DIR/bench/zap/zap_bench")
if [ -z "${DISPLAY:-}" ]; then
  run=(xvfb-run -a -s "-screen 0 1920x1080x24" "${run[@]}")
fi
if ! "${run[@]}" >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi
grep -E 'target.*(ok|MISSED)$' "$log"
