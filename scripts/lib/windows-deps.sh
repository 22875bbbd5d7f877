#!/usr/bin/env bash
# Builds the static Windows libraries the game links (zlib, libpng, SDL2,
# SDL2_mixer) from
# Debian's source packages into a cached prefix, and prints that prefix on stdout
# (progress goes to stderr). The prefix is keyed by this file, deps.sh, the
# toolchain file and the cross compiler, so changing any of them builds it anew;
# a lock keeps two runs apart, and the prefix appears under its final name only
# once complete.
#   bash scripts/lib/windows-deps.sh
# VK_WIN_DEPS_CACHE overrides the cache folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
toolchain="$root/cmake/mingw-w64-x86_64.cmake"
triple=x86_64-w64-mingw32
vk_deps_name=windows-deps
source "$root/scripts/lib/deps.sh"


cache="${VK_WIN_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vorrantekalmire}"
key=$( {
  cat "$0" "$root/scripts/lib/deps.sh" "$root/scripts/lib/laps.sh" "$toolchain"
  "$triple-gcc-posix" -dumpfullversion -dumpmachine
} | sha256sum | cut -c1-16)
vk_deps_start win64-deps "$key"

vk_phase "fetching source packages"
vk_fetch_sources "$work/src" "${sources[@]}"
vk_lap "fetching sources"

cross=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DVK_WIN_DEPS="$stage"
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$stage")
if ! command -v ninja >/dev/null; then cross=("${cross[@]:2}"); fi
logs=$work/build

# ---- zlib: the static library only (the source package lacks the DLL's resource file)
vk_phase "building zlib"
vk_step zlib "$logs/zlib.log" cmake -S "$work/src/zlib" -B "$work/build/zlib" "${cross[@]}"
vk_step zlib "$logs/zlib.log" cmake --build "$work/build/zlib" -j2 --target zlibstatic
cp "$work/src/zlib/zlib.h" "$work/build/zlib/zconf.h" "$stage/include/"
cp "$work/build/zlib/libzlibstatic.a" "$stage/lib/libz.a"
vk_lap "zlib"

# ---- libpng, static
vk_phase "building libpng"
vk_step libpng "$logs/libpng.log" cmake -S "$work/src/libpng1.6" -B "$work/build/libpng" "${cross[@]}" \
  -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
  -DZLIB_INCLUDE_DIR="$stage/include" -DZLIB_LIBRARY="$stage/lib/libz.a"
vk_step libpng "$logs/libpng.log" cmake --build "$work/build/libpng" -j2 --target install
vk_lap "libpng"

# ---- SDL2, static; only the parts the game uses (video, events, timers, threads,
# game controllers: XInput, DirectInput, RawInput and HIDAPI; audio: WASAPI,
# DirectSound and WinMM, with the disk and dummy drivers; all of which SDL loads
# from Windows' own DLLs at run time)
vk_phase "building SDL2"
vk_step SDL2 "$logs/sdl2.log" cmake -S "$work/src/libsdl2" -B "$work/build/sdl2" "${cross[@]}" \
  -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL2_DISABLE_SDL2MAIN=ON \
  -DSDL_AUDIO=ON -DSDL_WASAPI=ON -DSDL_HAPTIC=OFF -DSDL_SENSOR=OFF \
  -DSDL_JOYSTICK=ON -DSDL_HIDAPI=ON -DSDL_DIRECTX=ON -DSDL_XINPUT=ON \
  -DSDL_RENDER=OFF -DSDL_VULKAN=OFF -DSDL_OPENGLES=OFF
vk_step SDL2 "$logs/sdl2.log" cmake --build "$work/build/sdl2" -j2 --target install
vk_lap "SDL2"

# ---- SDL2_mixer, static, over that SDL2 (mixer_options: deps.sh)
vk_phase "building SDL2_mixer"
vk_step SDL2_mixer "$logs/sdl2-mixer.log" cmake -S "$work/src/libsdl2-mixer" -B "$work/build/sdl2-mixer" \
  "${cross[@]}" "${mixer_options[@]}" -DSDL2_DIR="$stage/lib/cmake/SDL2"
vk_step SDL2_mixer "$logs/sdl2-mixer.log" cmake --build "$work/build/sdl2-mixer" -j2 --target install
vk_lap "SDL2_mixer"

vk_deps_finish
