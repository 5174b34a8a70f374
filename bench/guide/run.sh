#!/usr/bin/env bash
# The XMLTV guide reader against reading and counting lines, its peak memory on a 200 MB and a
# 1 GB guide, opening a cached guide of 20,000 channels and now/next (see README.md); prints one
# line per target. Full output: BUILD/bench-guide.log.
set -euo pipefail
BUILD_DIR="$(cd "${1:-build}" && pwd)"
BIN="$BUILD_DIR/bench/guide/guide_bench"
log="$BUILD_DIR/bench-guide.log"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# 500 channels over 14 days: about 200 MB; 2,500 channels: about 1 GB.
"$BIN" gen 500 14 "$work/guide.xml" "$work/guide.xml.gz"
"$BIN" gen 2500 14 "$work/big.xml"
: >"$log"
ls -l "$work" >>"$log"
if ! "$BIN" run "$work/guide.xml" "$work/guide.xml.gz" "$work/big.xml" >>"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi
grep -E 'target.*(ok|MISSED)$' "$log"
