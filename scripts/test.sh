#!/usr/bin/env bash
# Set up, build everything with warnings as errors, and run the whole test suite.
# Window and player tests need a display: without one, a private Xvfb is started.
# With --sanitize the build uses AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
sanitize=""
cd "$(dirname "$0")/.."
bash scripts/setup-debian.sh

build=${VK_BUILD_DIR:-build-test}
flags=(-DCMAKE_BUILD_TYPE=Release -DVK_WERROR=ON)
if [ "${1:-}" = "--sanitize" ]; then
  build=${VK_BUILD_DIR:-build-asan}
  sanitize=1
  flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DVK_WERROR=ON -DVK_SANITIZE=ON -DVK_BUILD_BENCH=OFF)
fi
cmake -S . -B "$build" "${flags[@]}"
cmake --build "$build" -j"$(nproc)"

source scripts/lib/xvfb.sh
vk_start_xvfb
# The tests need no sound card and play to nobody; the sound tests pick their own driver.
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}

cd "$build"
if [ -n "${sanitize:-}" ]; then
  # The system's GL driver is unloaded before exit, so LeakSanitizer cannot name
  # the owner of what it leaves behind: leaks are checked where the code is ours
  # alone (unit tests); the window and player tests keep ASan's other checks.
  ctest --output-on-failure --timeout 900 -LE 'window|e2e'
  ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure --timeout 900 -L 'window|e2e'
else
  ctest --output-on-failure --timeout 600
fi
