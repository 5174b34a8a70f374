#!/usr/bin/env bash
# Saves the player's pictures into docs/screenshots: run.sh BUILD_DIR
set -euo pipefail
BUILD_DIR="$(cd "${1:-build}" && pwd)"
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
xvfb-run -a -s "-screen 0 1920x1080x24" "$BUILD_DIR/tools/player-shots/player-shots" "$ROOT/docs/screenshots"
