#!/usr/bin/env bash
# The tree as a CMake subproject: the committed tree, unpacked as a source tarball
# would be, inside an outer project that only adds it with add_subdirectory. It must
# configure and build there, leave the outer project's settings alone, and the game
# built there must find its pictures; with the tests switched on, the checks of the
# committed pictures and the release notes must pass from the outer build too.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/setup-debian.sh
say() { echo "::: subproject: $*"; }
source scripts/lib/laps.sh

scratch=$(mktemp -d)
source scripts/lib/xvfb.sh
trap 'vk_stop_xvfb; rm -rf "$scratch"' EXIT
outer=$scratch/outer
mkdir -p "$outer/vorrantekalmire"
git archive HEAD | tar -x -C "$outer/vorrantekalmire"
cat >"$outer/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(outer LANGUAGES CXX)
add_subdirectory(vorrantekalmire)
CMAKE
say "outer project:"
sed 's/^/    /' "$outer/CMakeLists.txt"

# The outer project's defaults: its build type, and only the game from the tree.
cmake -S "$outer" -B "$outer/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$scratch/configure.log" 2>&1 ||
  { cat "$scratch/configure.log"; exit 1; }
grep -q '^CMAKE_BUILD_TYPE:STRING=RelWithDebInfo$' "$outer/build/CMakeCache.txt" ||
  { echo "the tree changed the outer project's build type" >&2; exit 1; }
if [ -e "$outer/build/vorrantekalmire/tests" ] || [ -e "$outer/build/CPackConfig.cmake" ]; then
  echo "as a subproject the tree must build neither its tests nor its packages by default" >&2
  exit 1
fi
cmake --build "$outer/build" -j2 >"$scratch/build.log" 2>&1 || { tail -n 40 "$scratch/build.log"; exit 1; }
game=$outer/build/vorrantekalmire/vorrantekalmire
[ -x "$game" ] && [ -f "$outer/build/vorrantekalmire/gfx/player.png" ]
say "configured and built: $game, gfx/ beside it"
vk_lap "configure and build (tests off)"

# The tests on, from the outer build: the checks that name the tree's own files, and
# the installed-game check, which plays the game built here.
cmake "$outer/build" -DVK_BUILD_TESTS=ON -DVK_BUILD_BENCH=ON >"$scratch/configure-tests.log" 2>&1 ||
  { cat "$scratch/configure-tests.log"; exit 1; }
cmake --build "$outer/build" -j2 --target installed_game_check artgen >"$scratch/build-tests.log" 2>&1 ||
  { tail -n 40 "$scratch/build-tests.log"; exit 1; }
(cd "$outer/build/vorrantekalmire" && ctest --output-on-failure -R '^(gfx_regenerate|gfx_geometry|icons_regenerate|release_notes)$')
vk_start_xvfb
trap 'vk_stop_xvfb; rm -rf "$scratch"' EXIT # vk_start_xvfb sets a trap of its own
"$outer/build/vorrantekalmire/tests/package/installed_game_check" "$game" "$scratch"
vk_lap "tests on: tree checks, the game played"

vk_laps
