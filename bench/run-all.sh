#!/usr/bin/env bash
# Runs every benchmark area's run.sh against the given build folder; each prints one line per
# target with its figure, the target and "ok" or "MISSED".
set -uo pipefail
BUILD_DIR="$(cd "${1:-build}" && pwd)"
cd "$(dirname "$0")"
status=0
for script in */run.sh; do
  echo "== ${script%/run.sh}"
  bash "$script" "$BUILD_DIR" || status=1
done
exit $status
