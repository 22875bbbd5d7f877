#!/usr/bin/env bash
# Builds the static WebAssembly libraries the browser build links (zlib, libpng,
# SDL2, SDL2_mixer) with emscripten from Debian's source packages into a cached prefix, and
# prints that prefix on stdout (progress goes to stderr). The prefix is keyed by
# this file, deps.sh and the toolchain's version, so changing any of them builds it
# anew; a lock keeps two runs apart, and the prefix appears under its final name
# only once complete.
#   bash scripts/lib/web-deps.sh
# VK_WEB_DEPS_CACHE overrides the cache folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
vk_deps_name=web-deps
source "$root/scripts/lib/deps.sh"
# Emscripten's JS optimiser needs acorn, which a Node.js of other origin does not find.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}


cache="${VK_WEB_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vorrantekalmire}"
key=$( {
  cat "$0" "$root/scripts/lib/deps.sh" "$root/scripts/lib/laps.sh"
  emcc --version | head -n 1
  dpkg-query -W -f='${Version}\n' emscripten 2>/dev/null || true
} | sha256sum | cut -c1-16)
vk_deps_start wasm-deps "$key"

vk_phase "fetching source packages"
vk_fetch_sources "$work/src" "${sources[@]}"
vk_lap "fetching sources"

# Emscripten's own SDL 1 headers stand in for SDL2's unless told not to, on every
# compile. Built for size: the page's first download has a budget.
flags="-Oz -sUSE_SDL=0"
cross=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$stage"
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_FIND_ROOT_PATH="$stage")
if command -v ninja >/dev/null; then cross=(-G Ninja "${cross[@]}"); fi
logs=$work/build

# ---- zlib: its own configure (its CMake rules clash with emcmake under Ninja)
vk_phase "building zlib"
cp -r "$work/src/zlib" "$work/build/zlib"
(
  cd "$work/build/zlib"
  CFLAGS="$flags" vk_step zlib "$logs/zlib.log" emconfigure ./configure --static
  vk_step zlib "$logs/zlib.log" emmake make -j2 libz.a
)
# Copied by hand: the Makefile's install rule breaks on a prefix with spaces.
cp "$work/build/zlib/zlib.h" "$work/build/zlib/zconf.h" "$stage/include/"
cp "$work/build/zlib/libz.a" "$stage/lib/"
vk_lap "zlib"

# ---- libpng, static, plain C (no SIMD paths in WebAssembly)
vk_phase "building libpng"
vk_step libpng "$logs/libpng.log" emcmake cmake -S "$work/src/libpng1.6" -B "$work/build/libpng" "${cross[@]}" \
  -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
  -DPNG_HARDWARE_OPTIMIZATIONS=OFF \
  -DZLIB_INCLUDE_DIR="$stage/include" -DZLIB_LIBRARY="$stage/lib/libz.a"
vk_step libpng "$logs/libpng.log" cmake --build "$work/build/libpng" -j2 --target install
vk_lap "libpng"

# ---- SDL2, static, without threads: video with OpenGL ES (WebGL), events, timers,
# the gamepads of the browser's Gamepad API, and audio through Web Audio (none of
# the dummy and disk drivers, for video or audio, that a page has no use for). Its own
# small iconv (the UTF and Latin-1 that SDL_mixer's tags need) rather than the C
# library's, whose tables of Asian codepages would double the program's data.
vk_phase "building SDL2"
vk_step SDL2 "$logs/sdl2.log" emcmake cmake -S "$work/src/libsdl2" -B "$work/build/sdl2" "${cross[@]}" \
  -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL2_DISABLE_SDL2MAIN=ON \
  -DSDL_THREADS=OFF -DSDL_PTHREADS=OFF -DSDL_AUDIO=ON -DSDL_HAPTIC=OFF -DSDL_SENSOR=OFF \
  -DSDL_POWER=OFF -DSDL_LOCALE=OFF -DSDL_FILESYSTEM=OFF -DSDL_RENDER=OFF -DSDL_HIDAPI=OFF \
  -DSDL_JOYSTICK=ON -DSDL_OPENGL=OFF -DSDL_OPENGLES=ON -DSDL_VULKAN=OFF -DSDL_SYSTEM_ICONV=OFF \
  -DSDL_DISKAUDIO=OFF -DSDL_DUMMYAUDIO=OFF -DSDL_DUMMYVIDEO=OFF -DSDL_OFFSCREEN=OFF
vk_step SDL2 "$logs/sdl2.log" cmake --build "$work/build/sdl2" -j2 --target install
vk_lap "SDL2"

# ---- SDL2_mixer, static, over that SDL2 (mixer_options: deps.sh)
vk_phase "building SDL2_mixer"
vk_step SDL2_mixer "$logs/sdl2-mixer.log" emcmake cmake -S "$work/src/libsdl2-mixer" \
  -B "$work/build/sdl2-mixer" "${cross[@]}" "${mixer_options[@]}" -DSDL2_DIR="$stage/lib/cmake/SDL2"
vk_step SDL2_mixer "$logs/sdl2-mixer.log" cmake --build "$work/build/sdl2-mixer" -j2 --target install
vk_lap "SDL2_mixer"

vk_deps_finish
