#!/usr/bin/env bash
# Box store against SQLite and plain file writes. The benchmark builds its own data (100,000
# small entries and a 50 MB value); prints one line per target. Full output: BUILD/bench-store.log.
set -euo pipefail
BUILD_DIR="$(cd "${1:-build}" && pwd)"
log="$BUILD_DIR/bench-store.log"
if ! "$BUILD_DIR/bench/store/store_bench" >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi
grep -E 'target.*(ok|MISSED)$' "$log"
