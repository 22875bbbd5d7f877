#!/usr/bin/env bash
# Installs the Debian 12 packages that building, playing and testing need.
# Only what is missing is installed; run as root (or through sudo).
set -euo pipefail

packages=(
  build-essential cmake pkg-config clang-format
  libsdl2-dev libpng-dev zlib1g-dev
  libgtest-dev libbenchmark-dev
  xvfb xauth libx11-dev libxtst-dev libgl1 libglx-mesa0 libgl1-mesa-dri
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
