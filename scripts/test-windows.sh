#!/usr/bin/env bash
# Builds the store's file layer for 64-bit Windows with MinGW-w64 and runs its tests under Wine.
#   scripts/test-windows.sh [BUILD_DIR]      (default: build-windows)
# scripts/install-deps.sh installs the cross compiler and Wine.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
OUT="${1:-$ROOT/build-windows}"
for tool in x86_64-w64-mingw32-g++-posix wine; do
  if ! command -v "$tool" >/dev/null; then
    echo "test-windows: $tool is missing; scripts/install-deps.sh installs it" >&2
    exit 1
  fi
done
mkdir -p "$OUT"
OUT="$(cd "$OUT" && pwd)"

# A private Wine folder without a window: no display, and no offer to install Mono or Gecko.
export WINEPREFIX="$OUT/wine"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
stop_wine() { wineserver -k >/dev/null 2>&1 || true; }
trap stop_wine EXIT

nice -n 10 cmake -S "$ROOT" -B "$OUT" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVIK_FILE_LAYER_ONLY=ON \
  -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchains/mingw-w64-x86_64.cmake" >/dev/null
nice -n 10 cmake --build "$OUT" --parallel 1
# Wine's first start sets up the folder; do it apart so the tests' time-out covers only the tests.
[ -f "$WINEPREFIX/system.reg" ] || nice -n 10 wineboot --init >/dev/null 2>&1 || true
cd "$OUT" && nice -n 10 ctest --output-on-failure --timeout 600
