#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the stand-in services need, when missing.
set -euo pipefail
PKGS=(
  build-essential cmake ninja-build pkg-config ccache git
  qt6-base-dev libqt6opengl6-dev qt6-svg-dev qcoro-qt6-dev
  libmpv-dev mpv ffmpeg libqrencode-dev libsimdjson-dev zlib1g-dev libsqlite3-dev
  libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
  fonts-roboto fonts-noto-core fonts-noto-cjk fonts-dejavu-core
  xvfb xauth xdotool libgl1-mesa-dri imagemagick
  dpkg-dev file desktop-file-utils appstream
  g++-mingw-w64-x86-64-posix wine wine64
)
missing=()
for p in "${PKGS[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
# No recommends: mpv would otherwise pull in a URL resolver that fetches streams on its own.
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
