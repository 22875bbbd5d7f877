#!/usr/bin/env bash
# The soaks at CI length (label soak): thousands of headless matches with the
# wizard mortal, three with him kept alive to the program's end, and two minutes
# of input storms on the real window, all in the release build; then the
# headless soak again under AddressSanitizer and UndefinedBehaviorSanitizer.
# The suite runs the same tests short; lengths: VK_SOAK_MATCHES, VK_SOAK_IMMORTAL,
# VK_SOAK_SECONDS. The builds are the earlier stages' (same directories and flags).
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/setup-debian.sh

build=${VK_BUILD_DIR:-build-test}
asan=${VK_ASAN_BUILD_DIR:-build-asan}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVK_WERROR=ON
cmake --build "$build" -j"$(nproc)" --target headless_soak window_soak

source scripts/lib/xvfb.sh
vk_start_xvfb

(
  cd "$build"
  VK_SOAK_MATCHES=${VK_SOAK_MATCHES:-2000} VK_SOAK_IMMORTAL=${VK_SOAK_IMMORTAL:-3} \
    VK_SOAK_SECONDS=${VK_SOAK_SECONDS:-120} ctest --output-on-failure -V -L soak --timeout 1800
)

cmake -S . -B "$asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVK_WERROR=ON -DVK_SANITIZE=ON \
  -DVK_BUILD_BENCH=OFF
cmake --build "$asan" -j"$(nproc)" --target headless_soak
"$asan/tests/soak/headless_soak" --seed 1 --matches "${VK_SOAK_ASAN_MATCHES:-300}" --immortal 1
