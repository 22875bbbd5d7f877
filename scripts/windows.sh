#!/usr/bin/env bash
# The Windows build, on this Linux machine: installs the cross compilers, builds
# (or takes from the cache) the static SDL2, libpng and zlib, cross-builds the game
# with warnings as errors and packs vorrantekalmire-<version>-windows-x64.zip.
#   bash scripts/windows.sh           the zip, in build-win/ (VK_WIN_BUILD_DIR)
#   bash scripts/windows.sh --smoke   and plays it under Wine on a private Xvfb
# For the smoke test's title comparison, VK_WIN_LINUX_GAME may name a Linux build
# of the game (default: build-test/vorrantekalmire when it is there).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

smoke=0
for arg in "$@"; do
  case "$arg" in
    --smoke) smoke=1 ;;
    *) echo "usage: bash scripts/windows.sh [--smoke]" >&2; exit 2 ;;
  esac
done
build=${VK_WIN_BUILD_DIR:-build-win}

vk_lap_prefix=windows
source scripts/lib/laps.sh
report_times() {
  echo "::: windows: where the time went"
  vk_laps
  printf '%-34s %4d s\n' "total" "$SECONDS"
}

# ---- packages: the x86-64 posix compilers only, not the whole mingw-w64 set
vk_phase "packages"
packages=(gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  mingw-w64-x86-64-dev cmake ninja-build dpkg-dev zip)
if [ "$smoke" = 1 ]; then
  # Wine without its recommends; the checker is a host program using the player harness.
  packages+=(wine wine64 xvfb xauth libgl1 libglx-mesa0 libgl1-mesa-dri g++ libgtest-dev libx11-dev libxtst-dev)
fi
bash scripts/setup-debian.sh --only "${packages[@]}"
vk_lap "packages"

# ---- the static libraries, cached
vk_phase "dependencies"
deps=$(bash scripts/lib/windows-deps.sh)
vk_lap "zlib, libpng, SDL2, SDL2_mixer"

# ---- the game
vk_phase "cross-building the game"
mkdir -p "$build"
# A build folder configured over another prefix would keep that one's libraries
# (the finds are cached): it starts anew.
if [ -f "$build/CMakeCache.txt" ] && ! grep -qxF "VK_WIN_DEPS:UNINITIALIZED=$deps" "$build/CMakeCache.txt"; then
  rm -f "$build/CMakeCache.txt"
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DVK_WIN_DEPS="$deps" -DCMAKE_BUILD_TYPE=Release -DVK_WERROR=ON \
  -DVK_BUILD_TESTS=OFF -DVK_BUILD_BENCH=OFF >"$build/configure.log" 2>&1 ||
  { cat "$build/configure.log" >&2; exit 1; }
cmake --build "$build" -j2 --target windows-zip
vk_lap "game and zip"

exe="$build/vorrantekalmire.exe"
zip=$(ls "$build"/vorrantekalmire-*-windows-x64.zip)
echo "::: windows: $zip ($(stat -c %s "$zip") bytes)"
echo "::: windows: $exe imports: $(x86_64-w64-mingw32-objdump -p "$exe" |
  sed -n 's/^[[:space:]]*DLL Name: //p' | tr '\n' ' ')"

# ---- the smoke test: the zip unpacked, played under Wine
smoke_tmp=""
smoke_cleanup() {
  [ -n "$smoke_tmp" ] || return 0
  # wineserver ends with every Wine process of the prefix, before its display goes.
  timeout 30 wineserver -k >/dev/null 2>&1 || true
  timeout 30 wineserver -w >/dev/null 2>&1 || true
  vk_stop_xvfb
  rm -rf "$smoke_tmp"
  smoke_tmp=""
}

smoke_test() {
  local checker="$root/$build/smoke-checker"
  vk_lap_start=$SECONDS
  cmake -S tests/wine -B "$checker" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null || return 1
  cmake --build "$checker" -j2 >/dev/null || return 1
  vk_lap "smoke: the checker (host build)"

  source scripts/lib/xvfb.sh
  smoke_tmp=$(mktemp -d)
  trap smoke_cleanup EXIT
  # Unpacked as a player would, under folder names with spaces and non-ASCII letters.
  local here="$smoke_tmp/Spiele für Zauberer/vorrantekalmire"
  local missing="$smoke_tmp/ohne Böden/vorrantekalmire"
  mkdir -p "$here" "$missing"
  (cd "$here" && cmake -E tar xf "$root/$zip") || return 1
  cp -r "$here/." "$missing/"
  rm "$missing/gfx/4.png"
  # Sound on in both: the first copy mixes into a file through SDL's disk driver,
  # for the checker to hear; the second plays on whatever Wine offers (on a
  # build machine often no device at all).
  local audio="$smoke_tmp/disk-audio.raw"
  printf '#!/bin/sh\nexport SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='"'%s'"'\nexec wine "%s/vorrantekalmire.exe"\n' \
    "Z:${audio//\//\\}" "$here" >"$here/../run.sh"
  printf '#!/bin/sh\nexec wine "%s/vorrantekalmire.exe"\n' "$missing" >"$missing/../run.sh"
  chmod +x "$here/../run.sh" "$missing/../run.sh"

  # A display of our own, and Wine in a prefix of our own that can neither show a
  # crash dialog nor install Mono or Gecko.
  unset DISPLAY
  vk_start_xvfb || return 1
  trap smoke_cleanup EXIT
  export WINEPREFIX="$smoke_tmp/prefix" WINEDEBUG=-all WINEARCH=win64 LANG=C.UTF-8
  export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"

  vk_lap_start=$SECONDS
  timeout 300 wineboot -i >/dev/null 2>&1 || { echo "wineboot failed or hung" >&2; return 1; }
  timeout 120 wineserver -w || { echo "the new prefix's wineserver did not end" >&2; return 1; }
  vk_lap "smoke: a fresh Wine prefix"

  local linux_game=${VK_WIN_LINUX_GAME:-$root/build-test/vorrantekalmire}
  [ -x "$linux_game" ] || linux_game=""
  mkdir -p "$root/$build/smoke-shots"
  vk_lap_start=$SECONDS
  local status=0
  VK_SMOKE_LAUNCHER="$here/../run.sh" VK_SMOKE_LAUNCHER_MISSING="$missing/../run.sh" \
    VK_SMOKE_MISSING=4.png VK_SMOKE_LINUX_GAME="$linux_game" VK_SMOKE_DISK_AUDIO="$audio" \
    VK_SMOKE_SHOTS="$root/$build/smoke-shots" \
    timeout 600 "$checker/wine_smoke" --gtest_color=no || status=$?
  vk_lap "smoke: the Wine runs"
  smoke_cleanup
  return "$status"
}

status=0
if [ "$smoke" = 1 ]; then
  vk_phase "smoke test under Wine"
  smoke_start=$SECONDS
  smoke_test || status=$?
  vk_lap_start=$smoke_start # its parts took laps of their own
  vk_lap "smoke test (all)"
fi
report_times
exit "$status"
