#!/usr/bin/env bash
# The browser build, on this Linux machine: installs Debian's emscripten and what
# it needs, builds (or takes from the cache) static zlib, libpng and SDL2 for
# WebAssembly, builds the game with emcmake (warnings as errors) and packs
# vorrantekalmire-<version>-web.zip: index.html, .js, .wasm, .data and the licence, for any
# static host.
#   bash scripts/web.sh            the zip, in build-web/ (VK_WEB_BUILD_DIR)
#   bash scripts/web.sh --serve    then serves it on 127.0.0.1 and prints the address
#   bash scripts/web.sh --test     then plays it in headless Chromium, and in Firefox
#                                  and WebKit under Xvfb (the CI stage)
#   bash scripts/web.sh --bench    then runs the late-wave scene in headless Chromium, and on
#                                  a phone there (its emulation) with the touch controls
# For --test, VK_WEB_DESKTOP_GAME may name the desktop build whose title screen
# the browser's must equal (default: build-test/vorrantekalmire when it is there).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

mode=zip
for arg in "$@"; do
  case "$arg" in
    --serve) mode=serve ;;
    --test) mode=test ;;
    --bench) mode=bench ;;
    *) echo "usage: bash scripts/web.sh [--serve | --test | --bench]" >&2; exit 2 ;;
  esac
done
build=${VK_WEB_BUILD_DIR:-build-web}
# Absolute from here on (the tests and the desktop build are run from elsewhere).
case "$build" in /*) ;; *) build=$build ;; esac
# Emscripten's JS optimiser needs Debian's acorn, which a Node.js of other origin does not find.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

vk_lap_prefix=web
source scripts/lib/laps.sh
report_times() {
  echo "::: web: where the time went"
  vk_laps
  printf '%-34s %4d s\n' "total" "$SECONDS"
}

# ---- packages
vk_phase "packages"
packages=(emscripten node-acorn cmake ninja-build zip)
case "$mode" in
  test | bench)
    # The browser, its fonts' cache, and a desktop build to compare the title with.
    packages+=(chromium build-essential pkg-config libsdl2-dev libpng-dev libgtest-dev libx11-dev
      libxtst-dev xvfb xauth libgl1 libglx-mesa0 libgl1-mesa-dri)
    ;;
esac
# The other engines: Firefox, and WebKit (MiniBrowser) with its WebDriver.
if [ "$mode" = test ]; then packages+=(firefox-esr webkit2gtk-driver); fi
bash scripts/setup-debian.sh --only "${packages[@]}"
if [ "$mode" != zip ] && ! command -v npm >/dev/null; then
  bash scripts/setup-debian.sh --only npm
fi
vk_lap "packages"

# ---- the static libraries, cached
vk_phase "dependencies"
deps=$(bash scripts/lib/web-deps.sh)
vk_lap "zlib, libpng, SDL2, SDL2_mixer"

# ---- the game
vk_phase "building the game"
mkdir -p "$build"
game_flags=(-DVK_BUILD_TESTS=OFF -DVK_BUILD_BENCH=OFF -DVK_WEB_TEST_GFX=)
targets=(web-zip)
case "$mode" in
  test)
    # A second copy of the page over damaged pictures, which must still play.
    node tests/web/damage.mjs gfx "$build/damaged-gfx"
    game_flags=(-DVK_BUILD_TESTS=OFF -DVK_BUILD_BENCH=OFF -DVK_WEB_TEST_GFX="$build/damaged-gfx")
    targets+=(vorrantekalmire_test_gfx-page)
    ;;
  bench)
    game_flags=(-DVK_BUILD_TESTS=OFF -DVK_BUILD_BENCH=ON -DVK_WEB_TEST_GFX=)
    targets+=(late_wave_bench-page late_wave_loop_bench-page)
    ;;
esac
# A build folder configured over another prefix would keep that one's libraries
# (the finds are cached): it starts anew.
if [ -f "$build/CMakeCache.txt" ] && ! grep -qxF "VK_DEPS_PREFIX:INTERNAL=$deps" "$build/CMakeCache.txt"; then
  rm -f "$build/CMakeCache.txt"
fi
emcmake cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVK_WERROR=ON \
  -DCMAKE_PREFIX_PATH="$deps" -DCMAKE_FIND_ROOT_PATH="$deps" -DVK_DEPS_PREFIX:INTERNAL="$deps" \
  "${game_flags[@]}" \
  >"$build/configure.log" 2>&1 || { cat "$build/configure.log" >&2; exit 1; }
cmake --build "$build" -j2 --target "${targets[@]}"
vk_lap "game and zip"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
zip=$build/vorrantekalmire-$version-web.zip
echo "::: web: $zip ($(stat -c %s "$zip") bytes)"
# What the page loads before the title, and the sounds it fetches after.
first=0
for f in "$build"/index.html "$build"/icon.png "$build"/vorrantekalmire.{js,wasm,data} \
  "$build"/vorrantekalmire-sfx.data; do
  gz=$(gzip -9 -n -c "$f" | wc -c)
  printf '::: web:   %-24s %8d bytes, %8d gzipped\n' "$(basename "$f")" "$(stat -c %s "$f")" "$gz"
  case "$f" in *-sfx.data) sounds=$gz ;; *) first=$((first + gz)) ;; esac
done
echo "::: web: before the title $first bytes gzipped; the sounds after it $sounds bytes gzipped"
# What a player waits for before the title, and all the sound, within their budgets.
budget_status=0
if [ "$first" -gt $((400 * 1000)) ]; then
  echo "::: web: the download before the title is over its budget of 400 KB gzipped" >&2
  budget_status=1
fi
if [ "$sounds" -gt $((350 * 1000)) ]; then
  echo "::: web: the sounds are over 350 KB gzipped" >&2
  budget_status=1
fi

# ---- the player's and the test's tools: a static server, and the browser driven by puppeteer
source scripts/lib/web-test-modules.sh

status=0
case "$mode" in
  serve)
    stage="$build/web-stage"
    echo "::: web: serving $stage; press Ctrl+C to stop"
    exec node scripts/lib/serve-web.mjs "$stage"
    ;;
  test)
    vk_phase "playing it in headless Chromium"
    modules=$(vk_web_test_modules)
    # The desktop program's title, read from its window, for the page's to equal.
    desktop=${VK_WEB_DESKTOP_GAME:-$root/build-test/vorrantekalmire}
    if [ ! -x "$desktop" ]; then
      cmake -S . -B "$build/desktop" -DCMAKE_BUILD_TYPE=Release -DVK_BUILD_TESTS=OFF \
        -DVK_BUILD_BENCH=OFF >/dev/null
      cmake --build "$build/desktop" -j2 --target vorrantekalmire >/dev/null
      desktop=$build/desktop/vorrantekalmire
    fi
    cmake -S tests/web -B "$build/title-tool" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$build/title-tool" -j2 >/dev/null
    source scripts/lib/xvfb.sh
    vk_start_xvfb
    "$build/title-tool/desktop_title" "$desktop" "$build/desktop-title.ppm"
    vk_stop_xvfb
    VK_WEB_NODE_MODULES="$modules" VK_WEB_DESKTOP_TITLE="$build/desktop-title.ppm" \
      VK_WEB_BUILD_DIR="$build" node tests/web/play.mjs || status=$?
    VK_WEB_NODE_MODULES="$modules" VK_WEB_BUILD_DIR="$build" node tests/web/context.mjs || status=$?
    VK_WEB_NODE_MODULES="$modules" VK_WEB_BUILD_DIR="$build" node tests/web/sound.mjs || status=$?
    [ "$budget_status" = 0 ] || status=1
    # Phones and tablets: Chromium's phone emulation, played by touch.
    VK_WEB_NODE_MODULES="$modules" VK_WEB_BUILD_DIR="$build" node tests/web/touch.mjs || status=$?
    vk_lap "the browser test"

    # Firefox and WebKit want a display for WebGL 2: a private one, large
    # enough for the page in a window.
    vk_phase "playing it in Firefox and WebKit"
    (
      unset DISPLAY
      VK_XVFB_SCREEN=1280x1024x24 vk_start_xvfb
      failed=0
      for engine in firefox webkit; do
        VK_WEB_NODE_MODULES="$modules" VK_WEB_DESKTOP_TITLE="$build/desktop-title.ppm" \
          VK_WEB_BUILD_DIR="$build" node "tests/web/$engine.mjs" || failed=1
      done
      exit "$failed"
    ) || status=1
    vk_lap "Firefox and WebKit"
    ;;
  bench)
    vk_phase "the late-wave scene in headless Chromium"
    modules=$(vk_web_test_modules)
    VK_WEB_NODE_MODULES="$modules" node bench/web_bench.mjs "$build/bench" \
      --title "$build/web-stage" || status=$?
    # The same scene from the browser's main-loop callback, without Asyncify.
    echo "::: web: the same, its frames from a main-loop callback (no Asyncify)"
    VK_WEB_NODE_MODULES="$modules" node bench/web_bench.mjs "$build/bench/main-loop" --gl angle |
      sed 's/renderer=web-angle/renderer=web-main-loop/' || status=$?
    # What sound costs: the same scene without a gesture (no sound at all) and with one.
    echo "::: web: the same, without sound and with it"
    VK_WEB_NODE_MODULES="$modules" node bench/web_bench.mjs "$build/bench" --gl angle --sound both |
      sed 's/renderer=web-angle/renderer=web-angle-sound/' || status=$?
    # Phones: the scene in Chromium's phone emulation with the touch controls drawn and
    # without, and how the controls feel in the game, in frames.
    echo "::: web: on a phone, with the touch controls"
    VK_WEB_NODE_MODULES="$modules" node bench/web_touch.mjs "$build/bench" "$build/web-stage" || status=$?
    for wasm in "$build/bench/late_wave_bench.wasm" "$build/bench/main-loop/late_wave_bench.wasm"; do
      echo "::: web: $wasm: $(stat -c %s "$wasm") bytes, $(gzip -9 -n -c "$wasm" | wc -c) gzipped"
    done
    vk_lap "the browser benchmark"
    ;;
esac
report_times
exit "$status"
