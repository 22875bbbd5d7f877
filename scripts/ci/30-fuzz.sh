#!/usr/bin/env bash
# The PNG loader and the sound loader under libFuzzer (clang-14, AddressSanitizer
# + UBSan), each for a bounded time, from the seed corpora the build makes. Any
# crash, leak, timeout or out-of-memory fails the stage; its input is kept under
# the build directory.
#   VK_FUZZ_SECONDS   how long to fuzz each target (default 60)
#   VK_FUZZ_BUILD_DIR the build directory (default build-fuzz)
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/setup-debian.sh
bash scripts/setup-debian.sh --only clang-14 libclang-rt-14-dev
# The sound target runs SDL's silent driver: no sound card here.
export SDL_AUDIODRIVER=dummy

build=${VK_FUZZ_BUILD_DIR:-build-fuzz}
seconds=${VK_FUZZ_SECONDS:-60}
CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVK_WERROR=ON -DVK_FUZZ=ON -DVK_BUILD_BENCH=OFF
cmake --build "$build" -j"$(nproc)" --target png_fuzzer sound_fuzzer

scratch=$(mktemp -d)
# The target rewrites one file per run: in memory where possible.
files=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)
trap 'rm -rf "$scratch" "$files"' EXIT
export VK_FUZZ_SCRATCH=$files
mkdir "$scratch/artifacts"
fuzz="$build/tests/fuzz"

status=0
# fuzz_one TARGET SEEDS
fuzz_one() {
  local target=$1 seeds=$2
  mkdir -p "$scratch/corpus-$target"
  # The seeds alone first: each regression file through the oracle.
  "$fuzz/$target" -runs=0 -close_fd_mask=2 "$seeds" || status=1
  "$fuzz/$target" -max_total_time="$seconds" -rss_limit_mb=512 -timeout=5 \
    -close_fd_mask=2 -print_final_stats=1 -artifact_prefix="$scratch/artifacts/$target-" \
    "$scratch/corpus-$target" "$seeds" 2>&1 | tee "$scratch/log-$target" || status=$?
  echo "fuzz $target: $(grep -E '^stat::number_of_executed_units' "$scratch/log-$target" | awk '{print $2}') runs," \
    "$(grep -oE 'cov: [0-9]+' "$scratch/log-$target" | tail -1 | awk '{print $2}') edges reached"
}
fuzz_one png_fuzzer "$fuzz/seeds"
fuzz_one sound_fuzzer "$fuzz/sound_seeds"

if ls "$scratch/artifacts/"* >/dev/null 2>&1; then
  mkdir -p "$build/fuzz-artifacts"
  cp "$scratch/artifacts/"* "$build/fuzz-artifacts/"
  echo "fuzz: failing inputs kept in $build/fuzz-artifacts/" >&2
  status=1
fi
exit "$status"
