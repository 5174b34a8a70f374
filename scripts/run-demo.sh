#!/usr/bin/env bash
# Runs the player against the local stand-in services: starts tarvik-demo-server on a free port
# with a seeded device (an Xtream account and a plain M3U playlist), writes a development
# configuration pointing every service address at it, runs the player, and stops the server
# when the player exits.
#
#   scripts/run-demo.sh BUILD_DIR [player arguments...]
#
# Environment: TARVIK_DEMO_DATA (server state and media, default ~/.local/share/tarvik-demo-server),
# TARVIK_DEMO_PORT (default: any free port), TARVIK_DEMO_ARGS (extra server options, e.g.
# "--movies 100000 --clock-offset 3600").
set -euo pipefail

BUILD_DIR="$(cd "${1:-build}" && pwd)"
shift || true
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
SERVER="$BUILD_DIR/tools/demo-server/tarvik-demo-server"
PLAYER="$BUILD_DIR/tarvik-player"
TEMPLATE="$ROOT/config/dev.env.in"
DATA="${TARVIK_DEMO_DATA:-${XDG_DATA_HOME:-$HOME/.local/share}/tarvik-demo-server}"

for f in "$SERVER" "$PLAYER"; do
  [ -x "$f" ] || { echo "run-demo: $f is missing; build first (make build)" >&2; exit 1; }
done
mkdir -p "$DATA"

PORT_FILE="$(mktemp)"
# The server reads the scrambler alphabet and the TMDB key from the same configuration.
# shellcheck disable=SC2086 # TARVIK_DEMO_ARGS is a list of options
"$SERVER" --port "${TARVIK_DEMO_PORT:-0}" --port-file "$PORT_FILE" --data-dir "$DATA" \
  --seed-playlists --prepare-media --config "$TEMPLATE" ${TARVIK_DEMO_ARGS:-} >/dev/null &
SERVER_PID=$!
cleanup() {
  kill "$SERVER_PID" 2>/dev/null || true
  wait "$SERVER_PID" 2>/dev/null || true
  rm -f "$PORT_FILE"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

PORT=""
for _ in $(seq 1 300); do
  PORT="$(tr -d '[:space:]' < "$PORT_FILE" 2>/dev/null || true)"
  [ -n "$PORT" ] && break
  kill -0 "$SERVER_PID" 2>/dev/null || { echo "run-demo: the demo server failed to start" >&2; exit 1; }
  sleep 0.1
done
[ -n "$PORT" ] || { echo "run-demo: the demo server did not report its port" >&2; exit 1; }

BASE_URL="http://127.0.0.1:$PORT/"
CONFIG="$BUILD_DIR/dev.env"
sed "s#@BASE_URL@#$BASE_URL#g" "$TEMPLATE" > "$CONFIG"
echo "run-demo: services on $BASE_URL (data in $DATA), configuration $CONFIG"

# The player runs in the background so that an interrupt or TERM sent to this script reaches it
# at once; the EXIT trap then stops the server.
"$PLAYER" --config "$CONFIG" "$@" &
PLAYER_PID=$!
trap 'kill "$PLAYER_PID" 2>/dev/null || true' INT TERM
STATUS=0
while kill -0 "$PLAYER_PID" 2>/dev/null; do
  wait "$PLAYER_PID" && STATUS=0 || STATUS=$?
done
exit "$STATUS"
