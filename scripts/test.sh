#!/usr/bin/env bash
# Set up, build everything with warnings as errors, and run the whole test suite.
# Window and player tests need a display: without one, a private Xvfb is started.
# With --sanitize the build uses AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-debian.sh

build=build-test
flags=(-DCMAKE_BUILD_TYPE=Release -DVK_WERROR=ON)
if [ "${1:-}" = "--sanitize" ]; then
  build=build-asan
  flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DVK_WERROR=ON -DVK_SANITIZE=ON -DVK_BUILD_BENCH=OFF)
fi
cmake -S . -B "$build" "${flags[@]}"
cmake --build "$build" -j"$(nproc)"

xvfb_pid=""
cleanup() { if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi; }
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
  for n in $(seq 90 120); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
      Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
      xvfb_pid=$!
      export DISPLAY=":$n"
      break
    fi
  done
  for _ in $(seq 1 50); do
    [ -e "/tmp/.X11-unix/X${DISPLAY#:}" ] && break
    sleep 0.1
  done
fi

cd "$build"
if [ "$build" = build-asan ]; then
  # The system's GL driver is unloaded before exit, so LeakSanitizer cannot name
  # the owner of what it leaves behind: leaks are checked where the code is ours
  # alone (unit tests); the window and player tests keep ASan's other checks.
  ctest --output-on-failure --timeout 900 -LE 'window|e2e'
  ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure --timeout 900 -L 'window|e2e'
else
  ctest --output-on-failure --timeout 600
fi
