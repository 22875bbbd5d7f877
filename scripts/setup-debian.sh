#!/usr/bin/env bash
# Installs the Debian 12 packages that building, playing and testing need.
# Only what is missing is installed; run as root (or through sudo).
#   bash scripts/setup-debian.sh            the base set below
#   bash scripts/setup-debian.sh --only P…  just the packages named (for the CI stages
#                                           that need more: cross compilers, fuzzers…)
# Set VK_NO_RECOMMENDS=0 to let apt pull in recommended packages as well.
set -euo pipefail

packages=(
  build-essential cmake pkg-config clang-format
  libsdl2-dev libsdl2-mixer-dev libpng-dev zlib1g-dev libvorbis-dev
  libgtest-dev libbenchmark-dev
  xvfb xauth libx11-dev libxtst-dev libgl1 libglx-mesa0 libgl1-mesa-dri openbox
)
if [ "${1:-}" = "--only" ]; then
  shift
  packages=("$@")
fi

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
recommends=(--no-install-recommends)
if [ "${VK_NO_RECOMMENDS:-1}" = "0" ]; then recommends=(); fi
# Two stages may install at once; apt waits for the other's lock instead of failing.
lock=(-o DPkg::Lock::Timeout=600)
$SUDO apt-get "${lock[@]}" update -qq
$SUDO apt-get "${lock[@]}" install -y -qq "${recommends[@]}" "${missing[@]}"
