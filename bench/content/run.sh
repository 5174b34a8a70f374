#!/usr/bin/env bash
# M3U parsing against a read-and-count reference, and the cached Xtream decode against
# QJsonDocument, on generated fixtures (see README.md); prints one line per target. Full output:
# BUILD/bench-content.log. A second build folder (an earlier version built alike) adds the
# comparison of the M3U parser against that version's.
set -euo pipefail
BUILD_DIR="$(cd "${1:-build}" && pwd)"
BIN="$BUILD_DIR/bench/content"
BASELINE=()
if [ -n "${2:-}" ]; then
  BASELINE=("$(cd "$2" && pwd)/bench/content/m3u_bench")
fi
log="$BUILD_DIR/bench-content.log"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$BIN/gen_content_fixtures" m3u 100000 "$work/p100k.m3u"
"$BIN/gen_content_fixtures" xtream 100000 20000 20000 "$work"
: >"$log"
if ! "$BIN/m3u_bench" "$work/p100k.m3u" 5 "${BASELINE[@]}" >>"$log" 2>&1 \
  || ! "$BIN/xtream_bench" "$work/movies.json" "$work/series.json" "$work/channels.json" 5 >>"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi
grep -E 'target.*(ok|MISSED)$' "$log"
