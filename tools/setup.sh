#!/usr/bin/env bash
# Installs what the build needs (Debian 12) and builds into build/.
# Sourced by run.sh and test.sh; BUILD_DIR may be set by the caller, and
# EXTRA_PACKAGES (space-separated) adds packages, as the benchmark does.
set -euo pipefail

ROOT_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT_DIR/build}"

PACKAGES=(
  cmake make g++ pkg-config
  qt6-base-dev libqt6opengl6-dev libgl-dev qt6-tools-dev
  qt6-image-formats-plugins qt6-translations-l10n
  fonts-dejavu-core fonts-liberation2
  exfatprogs exfat-fuse fuse3
  libjpeg62-turbo-dev libtiff-dev
)

install_missing() {
  local missing=()
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

read -r -a extra <<<"${EXTRA_PACKAGES:-}"
install_missing "${PACKAGES[@]}" "${extra[@]}"

cmake -S "$ROOT_DIR" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD_DIR" -j"$(nproc)"
